// What only the Windows adapters have: folders and files held by handles,
// and files made and renamed relative to them, so that nothing goes through
// a name another user can swap (Windows keeps a held folder from being
// renamed by other programs; Wine keeps it only from other Windows
// programs, not from those of the system it runs on).
#pragma once

#include <windows.h>

#include <string>

#include "adapter.h"
#include "platform/windows/private_directories.h"

// A private directory (adapter.h) as this process holds it.
struct held_folder {
    std::string path;    // for messages only
    std::wstring name;   // its entry in the folder it was made in
    HANDLE handle;       // nobody else may delete or rename it while it is held
    HANDLE parent;       // the folder it was made in
};

// The private directory at PATH that make_private_directory made.
held_folder held_private_folder(const std::string& path);

// Makes the file NAME in the held folder IN, and returns its handle, open
// for reading, writing and renaming; fails with a message when it cannot.
HANDLE make_file_in(const held_folder& in, const std::string& name);

// Puts the file BUILT (open as make_file_in left it, closed here) in place
// as TARGET of the folder IN was made in, whole or not at all: one that is
// not what KIND asks is refused with a message and nothing is renamed;
// the file is flushed to the disk before the rename and after it, so that a
// power cut leaves either the old state or the whole new file. When IN's
// name no longer names it, nothing is renamed and a message says so.
void put_in_place(const held_folder& in, HANDLE built, const std::string& target,
                  built_kind kind);

// The text of the Windows error ERROR.
std::string error_text(DWORD error);

// TEXT (in the ANSI code page, as the adapters' names are) in UTF-16.
std::wstring wide(const std::string& text);

// Whether the handles A and B hold the same file or folder.
bool same_object(HANDLE a, HANDLE b);

// Whether HELD's entry in its parent still is the folder HELD holds.
bool still_in_place(const held_folder& held);
