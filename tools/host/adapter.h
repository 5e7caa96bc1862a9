// What the two host adapters (deusf and DOOM2) share, on POSIX and on
// Windows: finding their program, their messages and exit statuses, the
// inputs they refuse, the private directories they make and clear away on
// every way out, and running a program while passing signals on to it. What
// differs between the hosts is in posix/ and windows/, as in src/platform/,
// and in their held.h: how a built file is put in place, whole or not at
// all, through what the adapter holds.
#pragma once

#include <string>
#include <vector>

#include "wad/wad_check.h"

// --- Messages and exit statuses ----------------------------------------------

constexpr int status_missing_program = 127;
constexpr int status_missing_file = 2;
constexpr int status_failure = 1;

// The adapter's name in its messages ("deusf", "DOOM2").
void set_adapter_name(const char* name);
const char* adapter_name();

// Writes "NAME: TEXT" to standard error, each control character of TEXT
// (names and texts from outside may hold any) shown as an escape such as
// \e, \n or \x07, never written to the terminal as it is.
void say(const std::string& text);

// Writes TEXT to standard error as it is (host variants).
void write_standard_error(const std::string& text);

// Says TEXT, removes the private directories and ends with STATUS.
[[noreturn]] void fail(int status, const std::string& text);

// Removes the private directories and ends with STATUS.
[[noreturn]] void finish(int status);

// --- Finding programs ---------------------------------------------------------

// POSIX: the path of the executable regular file NAME in the first directory
// of PATH, then of BALEMIRE_SEARCH_DIRS (unset: /usr/games; empty: none),
// that holds one. Windows: NAME on PATH, then beside the adapter and beside
// the launcher (the folder that holds the adapters' folder). "" when there is
// none. Entries are taken literally (no patterns) and empty ones are skipped.
// A relative result is made absolute.
std::string find_program(const std::string& name);

// Where find_program looks, for messages: "PATH or in /usr/games".
std::string search_places();

// The DOOM engine to run: the program BALEMIRE_ENGINE names when it is set
// (a path, or a name looked for as find_program does; one that is not there
// fails with a message), otherwise the first of ENGINES that find_program
// finds. "" when none is found. *NAME is set to the engine's file name.
std::string find_engine(const std::vector<std::string>& engines, std::string* name);

// DOOM2's arguments for the engine: options as they are, and each other
// argument that names an existing file as that file's name, checked as
// check_input does (a whole WAD when it is named *.wad).
std::vector<std::string> game_arguments(int argc, char** argv);

// --- Paths ----------------------------------------------------------------------

// The current directory; fails with a message when it cannot be told.
std::string current_directory();

// PATH as an absolute path: relative ones are taken from the current directory.
std::string absolute(const std::string& path);

// The directory part of PATH ("." when it has none) and the rest.
std::string directory_of(const std::string& path);
std::string base_of(const std::string& path);

// The entry NAME means by the name rule (POSIX: names.h; Windows: the file
// system's own rule); false when no entry of that name resolves. On POSIX a
// directory that cannot be read for the other cases fails with a message.
bool resolve_name(const std::string& name, std::string* entry);

// The Doom II IWAD: the DOOM2.WAD of the current directory, by the name rule,
// as the entry is named there; fails with a message when there is none or it
// is not a whole WAD in a regular file.
std::string find_iwad();

// Whether NAME ends in ".wad", in any case.
bool has_wad_extension(const std::string& name);

// --- Inputs and outputs ---------------------------------------------------------

// Fails with a message (status_missing_file) unless PATH is a regular file
// and, when WAD, a whole WAD (wad/wad_check.h). The file is opened without
// blocking, so that a FIFO or a device makes nothing wait.
void check_input(const std::string& path, bool wad);

// What a built file must be before it is put in place (put_in_place, in
// posix/held.h and windows/held.h).
enum built_kind {
    built_file,          // anything
    built_wad,           // a whole WAD
    built_sprite_build,  // a whole sprite build, as the launcher judges BALEM_FX.WAD
};

// Judges the open file FILE of FILE_SIZE bytes, which READ reads
// (wad/wad_check.h), as KIND asks: a whole WAD, or a whole sprite build.
// When it is not, *PROBLEM says why in words; when a read failed, the host
// says so with its own error (wad_verdict_unreadable).
wad_verdict judge_wad(unsigned long long file_size, wad_read_function read, void* file,
                      built_kind kind, std::string* problem);

// --- Private directories ----------------------------------------------------------
//
// Each is named ".ADAPTER-PID.XXXXXX" (the adapter's name and process id),
// of mode 0700 (POSIX), held (POSIX: locked; Windows: open, so that nobody
// may delete or rename it) while the adapter or a program it started lives,
// and removed with what is in it on every way out that the process lives
// through. One left by a process that was killed outright is removed by the
// next adapter that makes one in the same place, or by the launcher when it
// next runs a command (the hosts' private_directories.h), as soon as nobody
// holds it.

// Makes one in DIRECTORY (after clearing stale ones there), of mode 0700
// whatever the umask. Returns its absolute path, or "" with errno set; fails
// with a message when another user moved it aside or replaced it at once.
std::string make_private_directory(const std::string& directory);

// Makes one for scratch files: in TMPDIR when that is usable, else /tmp, else
// the current directory. Fails with a message when none can be made.
std::string make_scratch_directory();

// Removes every private directory this process still has.
void remove_private_directories();

// --- Running a program ---------------------------------------------------------------

// Installs the handlers that pass SIGHUP, SIGTERM, SIGINT and SIGQUIT on to the
// program being run (those not ignored at start). Call first.
void catch_stop_signals();

// When one of those signals has come, removes the private directories and
// ends by the same signal.
void stop_if_signalled();

// Runs PROGRAM with ARGUMENTS (ARGUMENTS[0] is its name) and waits for it.
// Returns its exit status, or 128 + the signal that ended it. Fails with a
// message when it cannot be started.
int run_program(const std::string& program, const std::vector<std::string>& arguments);

// Replaces this process with PROGRAM; fails with a message when it cannot.
[[noreturn]] void exec_program(const std::string& program,
                               const std::vector<std::string>& arguments);
