// The Windows package under Wine: balemire-VERSION-win64.zip unpacked into
// a fresh folder, its balemire.exe run in a game directory whose DEUSF.EXE
// and DOOM2.EXE are 16-bit DOS programs, so that the zip's own
// adapters\deusf.exe and adapters\DOOM2.exe do the work, with a stand-in
// engine that loads every WAD it is given and counts what it finds. The
// first run builds BALEM_fx.wad with deusf.exe, the very file the Linux
// deusf builds with DeuTex, waits for the key and starts the engine with the
// add-on; the later run starts it at once; a missing engine is the
// adapter's to say, not the launcher's.

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dos_program_image.h"
#include "engine_load.h"
#include "expected_screens.h"
#include "game_directory.h"
#include "on_its_console.h"
#include "screen_reading.h"
#include "terminal_session.h"

namespace {

namespace fs = std::filesystem;
using screen_reading::read_file;

const char* const freedoom2_wad = "/usr/share/games/doom/freedoom2.wad";

// The screen's rows joined without their line ends, trailing blanks cut:
// a message as it reads, wherever the terminal wrapped it.
std::string screen_as_one_line(const harness::Session& s) {
    std::string text;
    for (int row = 1; row <= s.rows(); ++row) {
        std::string line = s.row_text(row);
        line.erase(line.find_last_not_of(' ') + 1);
        text += line;
    }
    return text;
}

class WinePackage : public ::testing::Test {
protected:
    // The zip unpacked as a player does, into a folder of the test's own,
    // and a stand-in engine in a folder of its own on PATH, as the
    // package's README says to put one.
    void SetUp() override {
        ASSERT_TRUE(fs::exists(WINE_PACKAGE)) << WINE_PACKAGE << " is missing (ctest makes it first)";
        const fs::path unpacked = fs::path(dir_.root()) / "unpacked";
        const std::string unzip = "unzip -q '" WINE_PACKAGE "' -d '" + unpacked.string() + "'";
        ASSERT_EQ(std::system(unzip.c_str()), 0) << "unzip (scripts/setup-windows-deps installs it)";
        package_ = unpacked / fs::path(WINE_PACKAGE).stem();
        ASSERT_TRUE(fs::exists(package_ / "balemire.exe"));
        engine_folder_ = unpacked / "chocolate-doom";
        fs::create_directory(engine_folder_);
        fs::copy_file(fs::path(WINDOWS_PROGRAMS) / "stand_in_engine.exe", engine_folder_ / "chocolate-doom.exe");
        for (const char* name : {"DEUSF.EXE", "DOOM2.EXE"})
            std::ofstream(fs::path(dir_.game()) / name, std::ios::binary) << dos_program_image();
    }

    harness::Options options() const {
        harness::Options o;
        o.program = WINE_PROGRAM;
        run_on_its_console(o, {(package_ / "balemire.exe").string()});
        o.directory = dir_.game();
        // WINEPATH: what Wine puts on a Windows program's PATH.
        std::string engine_folder = "Z:" + engine_folder_.string();
        std::replace(engine_folder.begin(), engine_folder.end(), '/', '\\');
        o.set_env = {{"LC_ALL", "C.UTF-8"}, {"WINEPREFIX", WINE_PREFIX}, {"WINEDEBUG", "-all"},
                     {"WINEPATH", engine_folder}};
        o.unset_env = {"LANG", "LANGUAGE", "BALEMIRE_ENGINE", "DISPLAY", "WAYLAND_DISPLAY"};
        return o;
    }

    harness::GameDirectory dir_;
    fs::path package_;
    fs::path engine_folder_;
};

TEST_F(WinePackage, AFirstRunBuildsWithItsOwnDeusfAndPlaysALaterRunPlaysAtOnce) {
    if (!fs::exists(freedoom2_wad) || (!fs::exists("/usr/games/deutex") && !fs::exists("/usr/bin/deutex")))
        GTEST_SKIP() << "needs deutex and freedoom (scripts/setup-demo-deps installs them)";
    // The demo's add-on, built on Linux, and the Linux deusf's build from it.
    const fs::path linux_game = fs::path(dir_.root()) / "linux";
    const std::string assemble = "PATH=/usr/games:/usr/bin:/bin /bin/bash '" BALEMIRE_SOURCE_DIR
                                 "/demo/assemble' '" + linux_game.string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(assemble.c_str()), 0);
    for (const char* name : {"BALEMIRE.WAD", "BSPRITES.WAD"})
        fs::copy_file(linux_game / name, fs::path(dir_.game()) / name);
    fs::create_symlink(freedoom2_wad, fs::path(dir_.game()) / "DOOM2.WAD");
    const std::string linux_build = "cd '" + linux_game.string() +
                                    "' && PATH=/usr/games:/usr/bin:/bin '" BALEMIRE_DEUSF
                                    "' -sprite -add bsprites.wad BALEM_fx.wad >/dev/null 2>&1";
    ASSERT_EQ(std::system(linux_build.c_str()), 0);

    const std::string engine_log = dir_.file("ENGINE.LOG");
    // What the engine is started with, then what it loads, as the WAD
    // library finds it in the same files.
    auto expected_log = [&] {
        return "chocolate-doom.exe\n-iwad\nDOOM2.WAD\n-FILE\nBALEM_FX.WAD\nBALEMIRE.WAD\n" +
               engine_load_line("DOOM2.WAD", dir_.file("DOOM2.WAD")) + "\n" +
               engine_load_line("BALEM_FX.WAD", dir_.file("BALEM_fx.wad")) + "\n" +
               engine_load_line("BALEMIRE.WAD", dir_.file("BALEMIRE.WAD")) + "\n";
    };
    {
        harness::Session first(options());
        first.start();
        ASSERT_TRUE(first.wait_for_text(expected::press_key, std::chrono::seconds(90)))
            << first.describe();
        EXPECT_FALSE(fs::exists(engine_log)) << "the engine waits for the key";
        first.send(" ");
        const int status = first.wait_exit(std::chrono::seconds(60));
        EXPECT_TRUE(screen_reading::exited_with(status, 0)) << first.describe();
        EXPECT_TRUE(read_file(dir_.file("BALEM_fx.wad")) == read_file((linux_game / "BALEM_fx.wad").string()))
            << "deusf.exe built another file than the Linux deusf with DeuTex";
        const std::string add_on = engine_load_line("BALEM_FX.WAD", dir_.file("BALEM_fx.wad"));
        EXPECT_EQ(add_on.find(", 0 sprites"), std::string::npos) << add_on;
        EXPECT_EQ(add_on.find(", 0 flats"), std::string::npos) << add_on;
        EXPECT_EQ(read_file(engine_log), expected_log()) << first.describe();
    }
    fs::remove(engine_log);
    {
        harness::Session later(options());
        later.start();
        const int status = later.wait_exit(std::chrono::seconds(60));
        EXPECT_TRUE(screen_reading::exited_with(status, 0)) << later.describe();
        EXPECT_EQ(later.output().find(expected::press_key), std::string::npos)
            << "a later run waits for no key";
        EXPECT_EQ(read_file(engine_log), expected_log()) << later.describe();
    }
}

// The package's deusf.exe with a DOOM2.WAD that holds nothing: it fails,
// what it says goes into NULL and nowhere over the box, and the panel says
// where to look.
TEST_F(WinePackage, AnEmptyDoom2WadGetsTheToolsPanelAndItsMessageInNull) {
    dir_.make_files({"BALEMIRE.WAD", "BSPRITES.WAD"});
    dir_.make_files({"DOOM2.WAD"}, "");
    harness::Session s(options());
    s.start();
    const int status = s.wait_exit(std::chrono::seconds(60));
    EXPECT_TRUE(screen_reading::exited_with(status, 0)) << s.describe();
    EXPECT_EQ(screen_reading::cells(s, 18, 21, 60),
              screen_reading::panel("   !! The sprite tool failed with ")) << s.describe();
    EXPECT_EQ(screen_reading::cells(s, 20, 21, 60),
              screen_reading::panel("   Its messages are in the file NULL."));
    const std::string said = read_file(dir_.file("NULL"));
    EXPECT_NE(said.find("deusf:"), std::string::npos) << said;
    EXPECT_NE(said.find("DOOM2.WAD"), std::string::npos) << said;
    EXPECT_EQ(s.screen_text().find("deusf:"), std::string::npos) << s.describe();
    for (int row = 6; row <= 14; ++row)
        EXPECT_EQ(screen_reading::cells(s, row, 61, 61), "║") << "row " << row;
    EXPECT_FALSE(fs::exists(dir_.file("BALEM_fx.wad")));
    EXPECT_FALSE(fs::exists(dir_.file("ENGINE.LOG")));
}

// The engine that BALEMIRE_ENGINE names is not there: DOOM2.exe says so on
// the terminal and runs no other, and the launcher, whose status is not the
// game's, ends with its exit line and no panel.
TEST_F(WinePackage, ALaterRunWithAMissingChosenEngineShowsTheAdaptersMessage) {
    dir_.make_files({"BALEMIRE.WAD", "BSPRITES.WAD", "DOOM2.WAD", "BALEM_FX.WAD"});
    harness::Options o = options();
    o.set_env.push_back({"BALEMIRE_ENGINE", "C:\\no\\engine.exe"});
    harness::Session s(o);
    s.start();
    const int status = s.wait_exit(std::chrono::seconds(60));

    EXPECT_TRUE(screen_reading::exited_with(status, 0)) << s.describe();
    EXPECT_NE(screen_as_one_line(s).find(
                  "DOOM2: BALEMIRE_ENGINE is C:\\no\\engine.exe, and no such program file exists"),
              std::string::npos)
        << s.describe();
    EXPECT_EQ(s.screen_text().find("The problem is:"), std::string::npos) << s.describe();
    EXPECT_NE(s.row_text(s.cursor_row() - 1).find(expected::exit_line), std::string::npos)
        << "the exit line last, above the cursor\n" << s.describe();
    EXPECT_FALSE(fs::exists(dir_.file("ENGINE.LOG"))) << "an engine ran";
}

}  // namespace
