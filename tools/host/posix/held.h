// What only the POSIX adapters have: directories and files held by their
// descriptors. Another user who may rename entries in the game directory
// can move a private directory aside and put a link to a directory of
// theirs in its place; so what is written, read or renamed there goes
// through the descriptors the adapter holds, never through a name another
// user can swap.
#pragma once

#include <string>
#include <vector>

#include "adapter.h"

// A private directory (adapter.h) as this process holds it.
struct held_directory {
    std::string path;         // absolute, for messages only
    std::string parent_path;  // the directory it was made in, the same way
    std::string name;         // its entry there
    int descriptor = -1;      // open, and flocked, until it is removed
    int parent = -1;          // the directory it was made in, open
};

// The private directory at PATH that make_private_directory made.
held_directory held_private_directory(const std::string& path);

// Whether HELD's entry in its parent still is the directory HELD holds.
bool still_in_place(const held_directory& held);

// Makes the directory NAME in the directory open as PARENT, of mode 0700
// whatever the umask, and returns its descriptor, locked; -1 with errno set
// when it cannot be made, EAGAIN when another run's clean-up took it at
// once, EXDEV when what is under that name once made is not what was made
// (another user moved it aside or replaced it). What was made and cannot be
// used is removed, where it still is.
int make_directory_at(int parent, const std::string& name);

// Opens PATH as check_input does (failing with the same messages) and
// returns its descriptor, which is closed on exec.
int open_input(const std::string& path, bool wad);

// The name by which a program started with DESCRIPTOR left open
// (run_program_in) reaches what the descriptor holds, whatever has
// become of the names that led there.
std::string descriptor_path(int descriptor);

// Runs PROGRAM as run_program does, with the directory open as DIRECTORY
// as its current directory and the descriptors PASSED left open for it.
int run_program_in(const std::string& program, const std::vector<std::string>& arguments,
                   int directory, const std::vector<int>& passed);

// Puts the file BUILT of the private directory BUILT_IN in place as TARGET
// of the directory BUILT_IN was made in, whole or not at all: one that is
// not what KIND asks is refused with a message and nothing is renamed;
// the file is flushed to the disk before the rename, and the directory
// after it, so that a power cut leaves either the old state or the whole new
// file. When BUILT_IN's name no longer names it (another user moved it
// aside or replaced it), before the rename or by the time it is done, the
// built file is not kept (it goes from TARGET when it got there) and a
// message says so.
void put_in_place(const held_directory& built_in, const std::string& built,
                  const std::string& target, built_kind kind);
