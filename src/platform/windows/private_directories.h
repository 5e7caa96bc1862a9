// The host adapters' private directories on Windows (".deusf-PID.XXXXXX",
// ".DOOM2-PID.XXXXXX"): each adapter holds its own open, with a handle that
// lets nobody else delete or rename it, for as long as it lives, so one that
// can be opened exclusively is a leftover of an adapter that was killed.
// Everything here works relative to held handles: what is removed is only
// what the folder held, never what a name another may swap leads to. And
// whether a handle holds the entry it was opened by, not what a link there
// leads to, which the launcher asks of its own files too (files.h).
#pragma once

#include <windows.h>
#include <winternl.h>

#include <string>

// Opens NAME relative to the held folder ROOT with the system's native call
// (NtCreateFile: ACCESS, SHARE, DISPOSITION and OPTIONS as it takes them),
// so that the name is looked up in the folder the handle holds, whatever
// has become of the names that led there. INVALID_HANDLE_VALUE with *error
// set (a Windows error) when it cannot.
HANDLE open_relative(HANDLE root, const std::wstring& name, ACCESS_MASK access, ULONG share,
                     ULONG disposition, ULONG options, DWORD* error);

// Removes the held FOLDER, emptied of its files and links (never what they
// lead to) and of the empty folders in it, wherever it is now, and closes
// the handle.
void remove_held_folder(HANDLE folder);

// The folder that is FOLDER (as GetFileInformationByHandle tells it),
// opened for removal under the name it has now in the held folder PARENT;
// INVALID_HANDLE_VALUE when it is there no more. Windows keeps a held
// folder from being renamed; under Wine a program of the system it runs on
// can rename it, and Wine removes by the name a folder was opened by.
HANDLE open_folder_where_it_is(HANDLE parent, const BY_HANDLE_FILE_INFORMATION& folder);

// Removes from the held folder PARENT every private directory that nobody
// holds open, with what is in it. A link of such a name is left alone.
// Errors are passed over: a leftover that cannot go now goes later.
void remove_stale_private_folders(HANDLE parent);

// The same in the folder DIRECTORY.
void remove_stale_private_directories(const char* directory);

// Whether the system names what ENTRY holds as NAME in what FOLDER holds
// (their final paths); true where it names neither. Under Wine that name
// is the one the handle was opened by, with the links in it followed: a
// Unix symbolic link is no reparse point there and is followed whatever
// the flags say, so a file opened through one, or through a name another
// program had swapped for one, is named where that link led.
bool is_entry_of(HANDLE entry, HANDLE folder, const std::wstring& name);
