// The Debian package for real, as CI has it (root on a Debian machine): built
// with scripts/package, checked by lintian, installed with dpkg, balemire
// run from PATH in a demo game directory with the real DeuTex and an engine
// without a display, and purged, leaving nothing behind.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "expected_screens.h"
#include "game_directory.h"
#include "screen_reading.h"
#include "terminal_session.h"

namespace {

using namespace std::chrono_literals;
using expected::exit_line;
using expected::press_key;
using screen_reading::exited_with;
using screen_reading::read_file;

struct result {
    int status;
    std::string output;  // standard output and standard error
};

result run(const std::string& command) {
    result r{-1, ""};
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return r;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) r.output.append(buffer, got);
    const int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// dpkg with these arguments, waiting its turn (up to five minutes) while
// another package tool on the machine holds dpkg's lock.
result dpkg(const std::string& arguments) {
    const auto deadline = std::chrono::steady_clock::now() + 5min;
    for (;;) {
        result done = run("dpkg " + arguments);
        if (done.status == 0 || done.output.find("dpkg frontend lock") == std::string::npos ||
            std::chrono::steady_clock::now() > deadline)
            return done;
        std::this_thread::sleep_for(100ms);
    }
}

bool installed(const std::string& package) {
    return run("dpkg-query -W -f='${db:Status-Status}' " + package).output == "installed";
}

// Every name in the places a package may write to, and dpkg's own records
// of packages; not the caches that triggers (man-db) rebuild.
std::set<std::string> system_files() {
    std::istringstream names(
        run("find /usr /etc /opt /var/games /var/lib/dpkg/info -xdev 2>/dev/null").output);
    std::set<std::string> files;
    for (std::string name; std::getline(names, name);) files.insert(name);
    return files;
}

std::string only_in(const std::set<std::string>& some, const std::set<std::string>& others) {
    std::string listed;
    for (const std::string& name : some)
        if (others.count(name) == 0) listed += "  " + name + "\n";
    return listed;
}

// A user's PATH, on which Debian's games are found.
constexpr char user_path[] = "/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games";

// The package that ctest's fixture package_build made (tests/end_to_end/build_package.sh).
std::string built_package() {
    std::istringstream found(run("ls " PACKAGE_BUILD_DIRECTORY "/balemire_*.deb").output);
    std::string path;
    std::getline(found, path);
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? path : "";
}

class Package : public ::testing::Test {
  protected:
    void SetUp() override {
        package_ = built_package();
        if (package_.empty() && geteuid() != 0)
            GTEST_SKIP() << "no package built in " PACKAGE_BUILD_DIRECTORY
                            " (ctest's package_build makes it where it can)";
        ASSERT_FALSE(package_.empty())
            << "no package in " PACKAGE_BUILD_DIRECTORY ": run tests/end_to_end/build_package.sh";
    }

    // Why the package may not be installed here; "" when it may.
    static std::string why_not_install() {
        if (geteuid() != 0) return "installing a package needs root";
        if (run("command -v dpkg").status != 0) return "not a Debian system";
        if (installed("balemire"))
            return "balemire is installed on this machine already; the test leaves it alone";
        return "";
    }
    void TearDown() override {
        // A failed test does not leave the package behind.
        if (installing_ && installed("balemire")) dpkg("--purge balemire");
        if (machine_lock_ >= 0) close(machine_lock_);
    }

    // One installation on this machine at a time, whichever build or clone
    // it comes from: the test compares the system's files before and after,
    // and another run's package would change them meanwhile. Held until
    // the package is purged again.
    void take_the_machine_lock() {
        machine_lock_ = open("/run/lock/balemire-package-test", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(machine_lock_, 0) << "cannot open /run/lock/balemire-package-test";
        int taken;
        do {
            taken = flock(machine_lock_, LOCK_EX);
        } while (taken != 0 && errno == EINTR);
        ASSERT_EQ(taken, 0) << "cannot lock /run/lock/balemire-package-test";
    }

    static harness::Options run_from_path(const std::string& directory) {
        harness::Options o;
        o.program = "/bin/sh";
        o.args = {"-c", "exec balemire"};
        o.directory = directory;
        o.set_env = {{"LC_ALL", "C.UTF-8"}, {"PATH", user_path}};
        o.unset_env = {"DISPLAY", "WAYLAND_DISPLAY", "COLORTERM", "BALEMIRE_SEARCH_DIRS"};
        return o;
    }

    std::string package_;
    bool installing_ = false;
    int machine_lock_ = -1;
};

TEST_F(Package, LintianFindsNothingToFix) {
    if (run("command -v lintian").status != 0) GTEST_SKIP() << "lintian is not installed";
    result checked = run("lintian --fail-on error,warning --pedantic -I '" + package_ + "'");
    EXPECT_EQ(checked.status, 0) << checked.output;
}

TEST_F(Package, InstallsPlaysFromPathAndPurgesWithoutATrace) {
    if (geteuid() == 0) take_the_machine_lock();
    if (HasFatalFailure()) return;
    const std::string reason = why_not_install();
    if (!reason.empty()) GTEST_SKIP() << reason;
    installing_ = true;
    const std::set<std::string> before = system_files();
    result done = dpkg("-i '" + package_ + "'");
    ASSERT_EQ(done.status, 0) << done.output;

    result listed = run("dpkg -L balemire | grep -v '^/\\.$' | sort");
    for (const char* path :
         {"/usr/games/balemire", "/usr/games/BALEMIRE", "/usr/libexec/balemire/deusf",
          "/usr/libexec/balemire/DOOM2", "/usr/share/man/man6/balemire.6.gz",
          "/usr/share/man/man6/BALEMIRE.6.gz", "/usr/share/doc/balemire/copyright",
          "/usr/share/doc/balemire/changelog.gz"})
        EXPECT_NE(listed.output.find(std::string(path) + "\n"), std::string::npos)
            << path << " in\n" << listed.output;
    const std::string on_path = std::string("PATH=") + user_path + " command -v ";
    EXPECT_EQ(run(on_path + "BALEMIRE").output, "/usr/games/BALEMIRE\n");
    EXPECT_NE(run(on_path + "deusf").status, 0) << "the adapters are not on PATH";
    EXPECT_NE(run(on_path + "DOOM2").status, 0);
    const std::string found_page = run("man -w BALEMIRE").output;
    EXPECT_TRUE(found_page == "/usr/share/man/man6/BALEMIRE.6.gz\n" ||
                found_page == "/usr/share/man/man6/balemire.6.gz\n")
        << "man BALEMIRE finds " << found_page;
    result page = run("MANWIDTH=80 man --warnings -P cat balemire");
    EXPECT_NE(page.output.find("balemire, BALEMIRE - install and start the BALEMIRE add-on"),
              std::string::npos)
        << page.output;
    EXPECT_EQ(page.output.find("warning"), std::string::npos) << page.output;

    const bool tools = run("PATH=/usr/games:$PATH command -v deutex").status == 0 &&
                       run("dpkg-query -W freedoom").status == 0;
    if (tools) {
        harness::GameDirectory dir;
        const std::string game = dir.game();
        result assembled = run("'" BALEMIRE_SOURCE_DIR "/demo/assemble' '" + game + "'");
        ASSERT_EQ(assembled.status, 0) << assembled.output;

        harness::Session first(run_from_path(game));
        first.start();
        ASSERT_TRUE(first.wait_until(screen_reading::waits_for_a_key, 120s)) << first.describe();
        EXPECT_EQ(read_file(game + "/BALEM_fx.wad").substr(0, 4), "PWAD");
        first.send(" ");
        EXPECT_TRUE(exited_with(first.wait_exit(180s), 0)) << first.describe();
        EXPECT_NE(first.output().find("adding BALEM_fx.wad"), std::string::npos)
            << first.output();
        EXPECT_EQ(first.row_text(24).substr(9, 37), exit_line) << first.describe();

        harness::Session later(run_from_path(game));
        later.start();
        EXPECT_TRUE(exited_with(later.wait_exit(180s), 0)) << later.describe();
        EXPECT_EQ(later.output().find("Installing SPRITES"), std::string::npos);
        EXPECT_NE(later.output().find("Attempting to start the BALEMIRE..."), std::string::npos);
        EXPECT_NE(later.output().find("adding BALEMIRE.WAD"), std::string::npos)
            << later.output();
    } else {
        ADD_FAILURE() << "deutex or freedoom is missing (scripts/setup-demo-deps installs them)";
    }

    done = dpkg("--purge balemire");
    ASSERT_EQ(done.status, 0) << done.output;
    EXPECT_FALSE(installed("balemire"));
    const std::set<std::string> after = system_files();
    EXPECT_EQ(before, after) << "left behind:\n"
                             << only_in(after, before) << "gone:\n"
                             << only_in(before, after);
}

}  // namespace
