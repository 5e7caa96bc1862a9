// What a file name means here: the one rule that the launcher's existence
// test, its removal after a failed tool and the adapters (deusf, DOOM2) all
// use, so that the file one of them means is the file the others mean.
//
// The rule, for a name looked up in a directory (the part of the name after
// its last '/'; the directory part is taken as it is):
//   1. the exact name first, then the other entries whose names equal it
//      without regard to ASCII case, in directory order;
//   2. an entry that resolves (stat() succeeds, symbolic links followed)
//      counts before every entry that does not (a dangling link, a loop).
// Case is ASCII only: 'A'-'Z' equal 'a'-'z' and every other byte equals only
// itself, whatever the locale (common/ascii.h).
#pragma once

#include <limits.h>

enum name_lookup {
    name_found,       // an entry resolves: *entry is the one the rule picks
    name_unresolved,  // entries of that name exist, none resolves: *entry is
                      // the first by the rule, *error why it does not resolve
    name_absent,      // no entry of that name in any case: *error ENOENT or ENOTDIR
    name_failed,      // the directory could not be looked at: *error its errno
};

// A path of the system's longest length, in the caller's own storage
// rather than on the heap.
struct name_path {
    char text[PATH_MAX];
};

// Looks NAME up by the rule. *entry is set to the picked entry as a path (the
// directory part of NAME as given, then the entry's own name) for
// name_found and name_unresolved; *error to 0 or an errno. Not reentrant:
// one look-up at a time.
name_lookup look_up_name(const char* name, name_path* entry, int* error);

// The same when only the outcome is wanted.
name_lookup look_up_name(const char* name, int* error);

// Whether ERROR (an errno of stat() or of a look-up) says that the name is
// simply not there: no such entry, a path through a file, or a link that
// leads nowhere or round in a loop.
bool name_not_there(int error);
