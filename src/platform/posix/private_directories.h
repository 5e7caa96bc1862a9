// The host adapters' private directories (".deusf-PID.XXXXXX",
// ".DOOM2-PID.XXXXXX"): each adapter holds an exclusive flock on its own for
// as long as it (or a program it started) lives, so one that can be locked
// is a leftover of a process that was killed outright. The pid in the name
// only tells the user whose it was: it is never used to judge one stale,
// so other pid namespaces, reused pids and zombies need nothing special.
//
// Everything here works through descriptors: another user who may rename
// entries of the directory (one without the sticky bit) can move a private
// directory aside or put a link in its place, and what is removed is still
// only what the directory held, never what a name leads to.
#pragma once

// The mode of every private directory, whatever the umask: its maker's alone.
constexpr unsigned private_directory_mode = 0700;

// Removes from DIRECTORY every private directory of this user that no live
// process holds locked: the files in it, then the directory, all while it
// is locked, so that nobody can start using it meanwhile. Only directories
// of mode 0700, as the adapters make them, are taken: one of the user's own
// that another user renamed to such a name is left as it is (an empty one
// of mode 000, which a umask of 777 once made, goes too). Links are never
// followed. Errors are passed over (a leftover that cannot go now
// goes later).
void remove_stale_private_directories(const char* directory);

// The same in the directory open as PARENT.
void remove_stale_private_directories_at(int parent);

// Removes what is in the directory open as LOCKED: files and links (never
// what they lead to), and directories with the files and links in them.
void remove_private_directory_entries(int locked);

// Removes the directory open as HELD, emptied, from the directory open as
// PARENT: its entry NAME when that still is it, else the entry it was
// renamed to there. An entry that is something else is left alone.
void remove_held_directory(int parent, const char* name, int held);
