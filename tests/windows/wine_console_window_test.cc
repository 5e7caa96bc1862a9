// The launcher in a console window of its own, as Explorer starts a console
// program that is double-clicked: the window goes when the program ends, so
// after the game or a panel the launcher waits for a key, with its prompt
// under the exit line. Started from cmd, the console is cmd's as well and
// stays, and a hidden console has nobody to press a key: neither waits.
// Under Wine a console window needs an X display: each case has an Xvfb
// of its own and a Wine desktop of its own on it, and
// in_a_console_window.exe starts the launcher there and watches its window.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "expected_screens.h"
#include "game_directory.h"
#include "read_file.h"

namespace {

namespace fs = std::filesystem;

std::string windows_program(const std::string& name) {
    return std::string(WINDOWS_PROGRAMS) + "/" + name;
}

// The path as a Windows program under Wine names it.
std::string windows_path(const std::string& path) {
    std::string windows = "Z:" + path;
    for (char& c : windows)
        if (c == '/') c = '\\';
    return windows;
}

// An X server of its own, on the first free display; stopped with the test.
class Xvfb {
  public:
    static bool installed() { return std::system("command -v Xvfb >/dev/null 2>&1") == 0; }

    // Empty when it is running; otherwise what went wrong.
    std::string start() {
        int ready[2];
        if (pipe(ready) != 0) return "no pipe for Xvfb";
        pid_ = fork();
        if (pid_ == 0) {
            // It goes with the test, also when the test is killed.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            close(ready[0]);
            // Quiet: it says so for every display it finds taken.
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, STDERR_FILENO);
            const std::string fd = std::to_string(ready[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
                   "1024x768x24", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ready[1]);
        // Xvfb writes the display's number once it takes connections.
        std::string number;
        pollfd wait{ready[0], POLLIN, 0};
        char c;
        while (poll(&wait, 1, 30000) == 1 && read(ready[0], &c, 1) == 1 && c != '\n') number += c;
        close(ready[0]);
        if (number.empty()) return "Xvfb did not start";
        display_ = ":" + number;
        return "";
    }
    const std::string& display() const { return display_; }
    ~Xvfb() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }

  private:
    pid_t pid_ = -1;
    std::string display_;
};

// What in_a_console_window.exe reports.
struct report {
    std::map<std::string, std::string> fields;  // "seen", "after the key", "exit code", "cursor"
    std::vector<std::string> rows;              // rows[0] is row 1 of the window

    std::string row(size_t number) const { return number <= rows.size() ? rows[number - 1] : ""; }
    bool shows(const std::string& text) const {
        for (const std::string& line : rows)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
};

report read_report(const std::string& text) {
    report r;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("row ", 0) == 0) {
            const size_t colon = line.find(": ");
            r.rows.push_back(colon == std::string::npos ? "" : line.substr(colon + 2));
            continue;
        }
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const size_t value = line.find_first_not_of(' ', colon + 1);
        r.fields[line.substr(0, colon)] = value == std::string::npos ? "" : line.substr(value);
    }
    return r;
}

struct window_case {
    const char* name;
    bool through_cmd;  // started by cmd /c, which shares the console
    const char* mode;  // shown, hidden, output-in-file (shown, standard output in STDOUT.TXT)
    bool tool_fails;   // a first run whose tool fails: the panel; else a later run: the game
    bool waits;
};

void PrintTo(const window_case& c, std::ostream* os) { *os << c.name; }

class WineConsoleWindow : public ::testing::TestWithParam<window_case> {
  protected:
    harness::GameDirectory dir_;
};

TEST_P(WineConsoleWindow, WaitsForAKeyOnlyInAShownConsoleOfItsOwn) {
    const window_case& c = GetParam();
    if (!Xvfb::installed()) GTEST_SKIP() << "needs Xvfb (scripts/setup-test-deps installs xvfb)";
    Xvfb x;
    const std::string failure = x.start();
    ASSERT_EQ(failure, "");

    const std::string launcher = dir_.root() + "/launcher/balemire.exe";
    fs::create_directory(dir_.root() + "/launcher");
    fs::copy_file(windows_program("balemire.exe"), launcher);
    dir_.make_files({"BALEMIRE.WAD", "BSPRITES.WAD", "DOOM2.WAD"});
    if (!c.tool_fails) dir_.make_files({"BALEM_FX.WAD"});
    fs::copy_file(windows_program("stand_in_game.exe"), dir_.file("DOOM2.EXE"));
    fs::copy_file(windows_program("stand_in_tool.exe"), dir_.file("DEUSF.EXE"));

    // The launcher is at work once the tool or the game has begun; that
    // one then waits for the watch to be attached, so that the launcher
    // cannot end, and its console go, before the watch has seen it.
    const char* started = c.tool_fails ? "DEUSF.LOG" : "GAME.LOG";
    const std::string wait_for =
        std::string(c.tool_fails ? " STAND_IN_TOOL_WAIT_FOR" : " STAND_IN_GAME_HOLD") +
        "=ATTACHED.TXT";
    const std::string command =
        std::string(c.through_cmd ? "cmd /c " : "") + "'" + windows_path(launcher) + "'";
    const std::string run =
        "cd '" + dir_.game() + "' && env -u WAYLAND_DISPLAY DISPLAY=" + x.display() +
        " WINEPREFIX='" WINE_PREFIX "' WINEDEBUG=-all" + (c.tool_fails ? " STAND_IN_TOOL_STATUS=3" : "") +
        wait_for +
        " '" WINE_PROGRAM "' explorer /desktop=balemire-" + std::to_string(getpid()) +
        ",1024x768 '" + windows_program("in_a_console_window.exe") + "' WINDOW.LOG " + started +
        " ATTACHED.TXT " + c.mode + " " + command + " </dev/null >'" + dir_.record("wine.log") +
        "' 2>&1";
    // Explorer ends with status 1, having started nothing, when Wine could
    // not start the program it was given (on a loaded machine, now and then,
    // as on_its_console.exe's 76 says for a terminal); otherwise with 0,
    // whatever that program gave back. That run, and only that, is made
    // again, up to twice, and said.
    int status = 0;
    for (int start = 0;; ++start) {
        status = std::system(run.c_str());
        const bool started_nothing = WIFEXITED(status) && WEXITSTATUS(status) == 1 &&
                                     !fs::exists(dir_.file("WINDOW.LOG"));
        if (!started_nothing || start == 2) break;
        std::cerr << "explorer: Wine could not start in_a_console_window.exe (status 1, nothing "
                     "written): started again, "
                  << start + 1 << " of at most 2\n";
    }
    ASSERT_EQ(status, 0) << harness::read_file(dir_.record("wine.log"));
    const std::string text = harness::read_file(dir_.file("WINDOW.LOG"));
    const report r = read_report(text);

    const std::string game_line = std::string("stand-in game: ") + expected::game_arguments;
    if (std::string(c.mode) == "output-in-file") {
        // The game writes there too; the console keeps the cursor where the
        // exit line would have begun.
        EXPECT_EQ(harness::read_file(dir_.file("STDOUT.TXT")),
                  game_line + "\r\n" + expected::exit_line + "\r\n");
        EXPECT_EQ(r.row(24), "") << text;
    } else {
        EXPECT_EQ(r.row(24), std::string(9, ' ') + expected::exit_line) << text;
        if (c.tool_fails)
            EXPECT_NE(r.row(18).find("!! The sprite tool failed with"), std::string::npos) << text;
        else
            EXPECT_EQ(r.row(21), game_line) << text;
    }
    if (c.waits) {
        EXPECT_EQ(r.fields.count("seen") ? r.fields.at("seen") : "", "prompt") << text;
        EXPECT_EQ(r.row(25), expected::close_window_prompt) << "under the exit line\n" << text;
        EXPECT_EQ(r.fields.count("cursor") ? r.fields.at("cursor") : "", "25 33")
            << "the cursor after the prompt\n" << text;
        EXPECT_EQ(r.fields.count("after the key") ? r.fields.at("after the key") : "", "ended") << text;
    } else {
        EXPECT_EQ(r.fields.count("seen") ? r.fields.at("seen") : "", "ended") << text;
        EXPECT_FALSE(r.shows(expected::close_window_prompt)) << text;
        EXPECT_EQ(r.fields.count("after the key"), 0u) << "it waited\n" << text;
    }
    EXPECT_EQ(r.fields.count("exit code") ? r.fields.at("exit code") : "", "0") << text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WineConsoleWindow,
    ::testing::Values(window_case{"AloneAfterTheGame", false, "shown", false, true},
                      window_case{"AloneAfterAPanel", false, "shown", true, true},
                      // The prompt under the row where the exit line would be.
                      window_case{"AloneWithStandardOutputInAFile", false, "output-in-file", false, true},
                      window_case{"StartedFromCmd", true, "shown", false, false},
                      window_case{"StartedFromCmdAfterAPanel", true, "shown", true, false},
                      window_case{"InAHiddenWindow", false, "hidden", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
