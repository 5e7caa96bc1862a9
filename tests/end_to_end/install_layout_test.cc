// `cmake --install` into a prefix of the test's own: the launcher and its
// BALEMIRE link where PATH finds them, the manual page under both names,
// and the adapters off PATH in a directory of their own, which the
// installed launcher puts first on PATH for its commands only.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "expected_screens.h"
#include "game_directory.h"
#include "screen_reading.h"
#include "terminal_session.h"

namespace {

using screen_reading::exited_with;
using screen_reading::read_file;

std::string link_target(const std::string& path) {
    char target[4096];
    ssize_t length = readlink(path.c_str(), target, sizeof target);
    return length < 0 ? "(no link)" : std::string(target, static_cast<size_t>(length));
}

bool is_file(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// The names of PROGRAM's sections that a stripped program has none of:
// the symbol table and debug information.
std::string unstripped_sections(const std::string& program) {
    std::string found;
    FILE* listing = popen(("readelf -S --wide '" + program + "' 2>&1").c_str(), "r");
    if (listing == nullptr) return "(readelf did not start)";
    char line[512];
    while (std::fgets(line, sizeof line, listing) != nullptr) {
        const std::string text(line);
        for (const char* name : {".symtab", ".debug_"})
            if (text.find(name) != std::string::npos) found += text;
    }
    if (pclose(listing) != 0) found += "(readelf failed)";
    return found;
}

class InstallLayout : public ::testing::Test {
  protected:
    void SetUp() override { prefix_ = dir_.root() + "/prefix"; }

    // Installs the build into the prefix as docs/building.md says; true
    // when cmake says it did.
    bool install() {
        const std::string command = std::string("'" CMAKE_COMMAND "' --install '" BUILD_DIRECTORY
                                                "' --strip --prefix '") +
                                    prefix_ + "' >'" + dir_.record("install.log") + "' 2>&1";
        return std::system(command.c_str()) == 0;
    }
    std::string log() const { return read_file(dir_.record("install.log")); }

    harness::GameDirectory dir_;
    std::string prefix_;
};

TEST_F(InstallLayout, PutsTheLauncherAndItsLinkOnPathAndTheAdaptersOff) {
    ASSERT_TRUE(install()) << log();
    EXPECT_TRUE(is_file(prefix_ + "/bin/balemire")) << log();
    EXPECT_EQ(link_target(prefix_ + "/bin/BALEMIRE"), "balemire");
    EXPECT_TRUE(is_file(prefix_ + "/libexec/balemire/deusf"));
    EXPECT_TRUE(is_file(prefix_ + "/libexec/balemire/DOOM2"));
    EXPECT_FALSE(is_file(prefix_ + "/bin/deusf")) << "no generic names on PATH";
    EXPECT_FALSE(is_file(prefix_ + "/bin/DOOM2"));
    EXPECT_TRUE(is_file(prefix_ + "/share/man/man6/balemire.6.gz"));
    EXPECT_EQ(link_target(prefix_ + "/share/man/man6/BALEMIRE.6.gz"), "balemire.6.gz");
    for (const char* program : {"/bin/balemire", "/libexec/balemire/deusf", "/libexec/balemire/DOOM2"})
        EXPECT_EQ(unstripped_sections(prefix_ + program), "") << program << " is installed unstripped";

    // Again over the first: the links are made anew, nothing fails.
    ASSERT_TRUE(install()) << log();
    EXPECT_EQ(link_target(prefix_ + "/bin/BALEMIRE"), "balemire");
}

TEST_F(InstallLayout, AFileNamedBalemireThatIsNoLinkIsLeftAsItIs) {
    // As where names are matched without regard to case, or the user's own.
    ASSERT_EQ(mkdir(prefix_.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((prefix_ + "/bin").c_str(), 0755), 0);
    std::ofstream(prefix_ + "/bin/BALEMIRE") << "mine\n";
    ASSERT_TRUE(install()) << log();
    EXPECT_EQ(read_file(prefix_ + "/bin/BALEMIRE"), "mine\n");
    EXPECT_TRUE(is_file(prefix_ + "/bin/balemire"));
}

// The installed adapters replaced by stand-ins that say what PATH they got:
// a run of BALEMIRE, by the name the box gives, from a PATH without them.
TEST_F(InstallLayout, TheInstalledLauncherPutsItsAdaptersFirstOnPathForItsCommands) {
    ASSERT_TRUE(install()) << log();
    const std::string adapters = prefix_ + "/libexec/balemire";
    for (const char* name : {"deusf", "DOOM2"}) {
        const std::string stand_in = adapters + "/" + name;
        std::ofstream(stand_in) << "#!/bin/sh\n"
                                   "printf '%s\\n' \"$PATH\" > \"$BALEMIRE_TEST_RECORD/"
                                << name << "-path\"\n"
                                << (std::string(name) == "deusf" ? "" WHOLE_WAD_PRINTF " > \"$4\"\n" : "");
        ASSERT_EQ(chmod(stand_in.c_str(), 0755), 0);
    }
    dir_.make_files({"BALEMIRE.WAD", "BSPRITES.WAD", "DEUSF.EXE", "DOOM2.EXE", "DOOM2.WAD"});
    harness::Options o;
    o.program = prefix_ + "/bin/BALEMIRE";
    o.directory = dir_.game();
    o.set_env = {{"LC_ALL", "C.UTF-8"},
                 {"PATH", "/usr/bin:/bin"},
                 {"BALEMIRE_TEST_RECORD", dir_.root()}};
    harness::Session s(o);
    s.start();
    ASSERT_TRUE(s.wait_until(screen_reading::waits_for_a_key)) << s.describe();
    s.send(" ");
    EXPECT_TRUE(exited_with(s.wait_exit(), 0)) << s.describe();
    EXPECT_EQ(read_file(dir_.record("deusf-path")), adapters + ":/usr/bin:/bin\n");
    EXPECT_EQ(read_file(dir_.record("DOOM2-path")), adapters + ":/usr/bin:/bin\n")
        << "once, not once more for each command";
}

}  // namespace
