// What the two host adapters (deusf and DOOM2) share: finding their program,
// their messages and exit statuses, the private directories they make and
// clear away on every way out, and running a program while passing signals
// on to it.
#pragma once

#include <string>
#include <vector>

// --- Messages and exit statuses ----------------------------------------------

constexpr int status_missing_program = 127;
constexpr int status_missing_file = 2;
constexpr int status_failure = 1;

// The adapter's name in its messages ("deusf", "DOOM2").
void set_adapter_name(const char* name);
const char* adapter_name();

// Writes "NAME: TEXT" to standard error.
void say(const std::string& text);

// Says TEXT, removes the private directories and ends with STATUS.
[[noreturn]] void fail(int status, const std::string& text);

// Removes the private directories and ends with STATUS.
[[noreturn]] void finish(int status);

// --- Finding programs ---------------------------------------------------------

// The path of the executable regular file NAME in the first directory of PATH,
// then of BALEMIRE_SEARCH_DIRS (unset: /usr/games; empty: none), that holds
// one; "" when there is none. Entries are taken literally (no patterns) and
// empty ones are skipped. A relative result is made absolute.
std::string find_program(const std::string& name);

// Where find_program looks, for messages: "PATH or in /usr/games".
std::string search_places();

// --- Paths ----------------------------------------------------------------------

// The current directory; fails with a message when it cannot be told.
std::string current_directory();

// PATH as an absolute path: relative ones are taken from the current directory.
std::string absolute(const std::string& path);

// The directory part of PATH ("." when it has none) and the rest.
std::string directory_of(const std::string& path);
std::string base_of(const std::string& path);

// The Doom II IWAD: the DOOM2.WAD of the current directory, by the name rule,
// as the entry is named there; fails with a message when there is none or it
// is not a regular file.
std::string find_iwad();

// --- Private directories ----------------------------------------------------------
//
// Each is named ".ADAPTER-PID.XXXXXX" (the adapter's name and process id),
// mode 0700, and is removed with what is in it on every way out that the
// process lives through. One left by a process that was killed outright
// (SIGKILL) is removed by the next adapter that makes one in the same place,
// once no process of that id is running.

// Makes one in DIRECTORY (after clearing stale ones there). Returns its
// absolute path, or "" with errno set.
std::string make_private_directory(const std::string& directory);

// Makes one for scratch files: in TMPDIR when that is usable, else /tmp, else
// the current directory. Fails with a message when none can be made.
std::string make_scratch_directory();

// Removes a private directory and the files in it now, and forgets it.
void remove_private_directory(const std::string& path);

// Removes every private directory this process still has.
void remove_private_directories();

// Removes the private directories of processes that are gone from DIRECTORY.
void clear_stale_directories(const std::string& directory);

// --- Running a program ---------------------------------------------------------------

// Installs the handlers that pass SIGHUP, SIGTERM, SIGINT and SIGQUIT on to the
// program being run (those not ignored at start). Call first.
void catch_stop_signals();

// When one of those signals has come, removes the private directories and
// ends by the same signal.
void stop_if_signalled();

// Runs PROGRAM with ARGUMENTS (ARGUMENTS[0] is its name), in DIRECTORY when
// that is not empty, and waits for it. Returns its exit status, or 128 + the
// signal that ended it. Fails with a message when it cannot be started.
int run_program(const std::string& program, const std::vector<std::string>& arguments,
                const std::string& directory);

// Replaces this process with PROGRAM; fails with a message when it cannot.
[[noreturn]] void exec_program(const std::string& program,
                               const std::vector<std::string>& arguments);
