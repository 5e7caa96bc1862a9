// One row of the scenario table (scenarios.h) played on a terminal host, the
// POSIX one or Wine: the launcher started in a terminal session, the screen
// the model expects at each hand-over (the tool, the key wait, the game, the
// end) waited for and compared cell by cell, the stand-ins let go and the
// key typed in between, and what both hosts' stand-ins record checked
// afterwards. Each runner keeps what is its host's own: how the launcher is
// started, its stand-ins and where they say that they started, how its
// terminal shows the key wait and gives its mode back, and its own records.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "game_directory.h"
#include "scenario_model.h"
#include "scenarios.h"
#include "terminal_session.h"

namespace scenario {

// The rows that host H plays, and a test's name for one of them.
std::vector<const row*> rows_played_on(host h);
std::string name_of(const ::testing::TestParamInfo<const row*>& info);

// The terminal the row's launcher runs in, in the game directory: its size,
// what it showed before, whether it answers, standard output in a file.
// The runner adds the program, its arguments and its environment.
harness::Options terminal_options(const row& r, const harness::GameDirectory& dir);

// BALEM_FX.WAD in the game directory as the row's earlier run left it.
void make_earlier_build(const row& r, const harness::GameDirectory& dir);

// A directory mounted read-only over itself while this lives.
class read_only_mount {
  public:
    read_only_mount() = default;
    read_only_mount(const read_only_mount&) = delete;
    read_only_mount& operator=(const read_only_mount&) = delete;
    ~read_only_mount();
    // Returns "" once DIRECTORY is read-only, else why it cannot be made
    // here (a reason to skip): only root mounts.
    std::string make(const std::string& directory);

  private:
    std::string mounted_;
};

// What NULL holds where an earlier run left it, as the row
// null_not_the_users has it.
constexpr char null_from_before[] = "an earlier run's";

// Makes the game directory as the row's `dir` says, for the launcher on
// host H. Where the test runs as root, the directory or NULL that the
// launcher may not write is root's, and AS_NOBODY has the launcher run as
// nobody (it may fail the test, which the caller then ends); otherwise
// the test's own, made read-only. Returns "" or why the row cannot be
// made here (a reason to skip).
std::string make_directory(const row& r, host h, const harness::GameDirectory& dir,
                           read_only_mount* read_only, const std::function<void()>& as_nobody);

// The files, among the game directory's records, whose making lets the
// held stand-in tool and game go on.
constexpr char let_tool_go[] = "go-tool";
constexpr char let_game_go[] = "go-game";

// What differs between the terminal hosts while a row plays.
struct terminal_host {
    host h;
    // What the stand-in tool and the stand-in game make as they start.
    std::string tool_started, game_started;
    // Whether a tool that is to be broken off has begun its file.
    std::function<bool()> tool_began_its_file;
    // The key wait as the host's terminal shows it.
    std::function<bool(const harness::Session&)> waits_for_a_key;
    // How long the launcher may take to end after the last hand-over.
    std::chrono::milliseconds exit_limit;
};

struct terminal_play {
    model_run m;      // the model, played with the free space the launcher showed
    int status = -1;  // the launcher's wait status
};

// Plays row R in session S (not yet started) as T says, the stand-ins
// held until their files are made among DIR's records, and holds every
// screen to the model of the row on T's host; every failure names WHERE
// (the host and the row), the moment, and the cells that differ. Returns
// whether it played to the end; where not, the test has failed.
bool play_on_terminal(const std::string& where, const row& r, const terminal_host& t,
                      const harness::GameDirectory& dir, harness::Session& s, terminal_play* out);

// Checks, after PLAYED, what both hosts record alike, in the lines their
// programs write: whether each stand-in ran, NULL as it was where it was
// another user's or else the tool's messages in it, and the exit line in
// standard output's file (O's) where the row puts it there.
void expect_runs_and_outputs(const std::string& where, const row& r, const terminal_host& t,
                              const harness::GameDirectory& dir, const harness::Options& o,
                              const terminal_play& played);

// Whether PATH is there (a link counts, whatever it points to).
bool exists(const std::string& path);

// The names in DIRECTORY, in upper case, but for those in LEFT_OUT.
std::set<std::string> names_in(const std::string& directory,
                               const std::set<std::string>& left_out = {});

}  // namespace scenario
