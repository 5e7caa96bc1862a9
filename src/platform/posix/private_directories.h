// The host adapters' private directories (".deusf-PID.XXXXXX",
// ".DOOM2-PID.XXXXXX"): each adapter holds an exclusive flock on its own for
// as long as it (or a program it started) lives, so one that can be locked
// is a leftover of a process that was killed outright. The pid in the name
// only tells the user whose it was: it is never used to judge one stale,
// so other pid namespaces, reused pids and zombies need nothing special.
#pragma once

// Removes from DIRECTORY every private directory of this user that no live
// process holds locked: the files in it, then the directory, all while it
// is locked, so that nobody can start using it meanwhile. Links are never
// followed. Allocates nothing; errors are passed over (a leftover that
// cannot go now goes later).
void remove_stale_private_directories(const char* directory);

// Removes what is in the directory open as LOCKED (files, links, empty
// directories; never what they lead to).
void remove_private_directory_entries(int locked);
