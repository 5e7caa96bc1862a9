// The Windows launcher with its real adapters under Wine, laid out as the
// package holds them (balemire.exe, adapters\deusf.exe, adapters\DOOM2.exe)
// and a stand-in engine beside balemire.exe, in the demo's game directory
// whose DEUSF.EXE and DOOM2.EXE are 16-bit DOS programs: the first run
// builds BALEM_fx.wad with deusf.exe, the very file the Linux deusf builds
// with DeuTex, waits for the key and starts the engine with the add-on; the
// later run starts it at once.

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "expected_screens.h"
#include "game_directory.h"
#include "screen_reading.h"
#include "terminal_session.h"

namespace {

namespace fs = std::filesystem;
using screen_reading::read_file;

const char* const freedoom2_wad = "/usr/share/games/doom/freedoom2.wad";

// An MZ header whose new-header field points at no "PE\0\0" signature.
std::string dos_program_image() {
    std::string image(64, '\0');
    image[0] = 'M';
    image[1] = 'Z';
    image[8] = 4;
    return image;
}

TEST(WinePackage, AFirstRunBuildsWithItsOwnDeusfAndPlaysALaterRunPlaysAtOnce) {
    if (!fs::exists(freedoom2_wad) || (!fs::exists("/usr/games/deutex") && !fs::exists("/usr/bin/deutex")))
        GTEST_SKIP() << "needs deutex and freedoom (scripts/setup-demo-deps installs them)";
    harness::GameDirectory dir;
    const fs::path package = fs::path(dir.root()) / "balemire-win64";
    fs::create_directories(package / "adapters");
    const fs::path built = WINDOWS_PROGRAMS;
    fs::copy_file(built / "balemire.exe", package / "balemire.exe");
    for (const char* adapter : {"deusf.exe", "DOOM2.exe"})
        fs::copy_file(built / "adapters" / adapter, package / "adapters" / adapter);
    fs::copy_file(built / "stand_in_engine.exe", package / "chocolate-doom.exe");

    // The demo's add-on, built on Linux, and the Linux deusf's build from it.
    const fs::path linux_game = fs::path(dir.root()) / "linux";
    const std::string assemble = "PATH=/usr/games:/usr/bin:/bin /bin/bash '" BALEMIRE_SOURCE_DIR
                                 "/demo/assemble' '" + linux_game.string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(assemble.c_str()), 0);
    for (const char* name : {"BALEMIRE.WAD", "BSPRITES.WAD"})
        fs::copy_file(linux_game / name, fs::path(dir.game()) / name);
    fs::create_symlink(freedoom2_wad, fs::path(dir.game()) / "DOOM2.WAD");
    for (const char* name : {"DEUSF.EXE", "DOOM2.EXE"})
        std::ofstream(fs::path(dir.game()) / name, std::ios::binary) << dos_program_image();
    const std::string linux_build = "cd '" + linux_game.string() +
                                    "' && PATH=/usr/games:/usr/bin:/bin '" BALEMIRE_DEUSF
                                    "' -sprite -add bsprites.wad BALEM_fx.wad >/dev/null 2>&1";
    ASSERT_EQ(std::system(linux_build.c_str()), 0);

    harness::Options o;
    o.program = WINE_PROGRAM;
    o.args = {(package / "balemire.exe").string()};
    o.directory = dir.game();
    o.set_env = {{"LC_ALL", "C.UTF-8"}, {"WINEPREFIX", WINE_PREFIX}, {"WINEDEBUG", "-all"}};
    o.unset_env = {"LANG", "LANGUAGE", "BALEMIRE_ENGINE", "DISPLAY", "WAYLAND_DISPLAY"};
    const std::string engine_log = dir.game() + "/ENGINE.LOG";
    const std::string engine_arguments =
        "chocolate-doom.exe\n-iwad\nDOOM2.WAD\n-FILE\nBALEM_FX.WAD\nBALEMIRE.WAD\n";
    {
        harness::Session first(o);
        first.start();
        ASSERT_TRUE(first.wait_for_text(expected::press_key, std::chrono::seconds(90)))
            << first.describe();
        EXPECT_FALSE(fs::exists(engine_log)) << "the engine waits for the key";
        first.send(" ");
        const int status = first.wait_exit(std::chrono::seconds(60));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << first.describe();
        EXPECT_TRUE(read_file(dir.game() + "/BALEM_fx.wad") ==
                    read_file((linux_game / "BALEM_fx.wad").string()))
            << "deusf.exe built another file than the Linux deusf with DeuTex";
        EXPECT_EQ(read_file(engine_log), engine_arguments);
    }
    fs::remove(engine_log);
    {
        harness::Session later(o);
        later.start();
        const int status = later.wait_exit(std::chrono::seconds(60));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << later.describe();
        EXPECT_EQ(later.output().find(expected::press_key), std::string::npos)
            << "a later run waits for no key";
        EXPECT_EQ(read_file(engine_log), engine_arguments);
    }
}

}  // namespace
