// The directory of the adapters, found from the launcher's own place, and
// the PATH that the commands get with it first.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <string>

#include "game_directory.h"
#include "platform/posix/command_environment.h"

namespace {

// Works on real directories for the first function and on plain strings for the second. Each case
// makes at most one directory tree below the root that GameDirectory supplies, asks
// adapter_directory_for about a launcher path below the same root, and expects the root in front
// of the answer again. The launcher file itself is not created, so only its path counts. The
// search-path tests need no files.
struct layout_case {
    const char* what;
    const char* directory_made;  // below the test's root; nullptr: none
    const char* launcher;        // below the test's root
    const char* found;           // below the test's root; nullptr: ""
};
void PrintTo(const layout_case& c, std::ostream* out) { *out << c.what; }

class AdapterDirectory : public ::testing::TestWithParam<layout_case> {
  protected:
    harness::GameDirectory dir_;
};

TEST_P(AdapterDirectory, IsFoundFromTheLaunchersPlace) {
    const layout_case& c = GetParam();
    const std::string root = dir_.root();
    if (c.directory_made != nullptr) {
        std::string made = root;
        std::string rest = c.directory_made;
        // mkdir makes one level at a time, so the path is cut at each slash in turn. For
        // "/usr/libexec/balemire" the search starts at 1, past the leading slash: "/usr" is made
        // (slash at 4), then "/usr/libexec" (slash at 12), then find gives npos, substr takes the
        // whole text and the loop ends.
        for (size_t at = 0; at != std::string::npos;) {
            size_t next = rest.find('/', at + 1);
            made = root + rest.substr(0, next);
            mkdir(made.c_str(), 0755);
            at = next;
        }
    }
    const std::string found = adapter_directory_for(root + c.launcher);
    // A null found expects an empty answer, without the root. The colon case needs this although
    // its directory exists: PATH separates its elements with colons and has no way to quote one.
    EXPECT_EQ(found, c.found == nullptr ? "" : root + c.found);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AdapterDirectory,
    ::testing::Values(
        layout_case{"package", "/usr/libexec/balemire", "/usr/games/balemire",
                    "/usr/libexec/balemire"},
        layout_case{"home", "/.local/libexec/balemire", "/.local/bin/balemire",
                    "/.local/libexec/balemire"},
        layout_case{"not_installed", nullptr, "/build/balemire", nullptr},
        layout_case{"a_colon_in_the_prefix", "/a:b/libexec/balemire", "/a:b/bin/balemire",
                    nullptr}),
    ::testing::PrintToStringParamName());

TEST(AdapterDirectoryOf, ARelativeOrUnknownLauncherOrAFileThereGivesNone) {
    harness::GameDirectory dir;
    mkdir((dir.root() + "/libexec").c_str(), 0755);
    // A plain file stands where the directory would be, so a check for mere existence would fail
    // the first expectation.
    std::ofstream(dir.root() + "/libexec/balemire") << "a file";
    EXPECT_EQ(adapter_directory_for(dir.root() + "/bin/balemire"), "");
    EXPECT_EQ(adapter_directory_for("balemire"), "");
    EXPECT_EQ(adapter_directory_for(""), "");
}

TEST(CommandSearchPath, PutsTheDirectoryFirstAndKeepsPathAsItIs) {
    EXPECT_EQ(command_search_path("/a", "/usr/bin:/bin"), "/a:/usr/bin:/bin");
    EXPECT_EQ(command_search_path("/a", ""), "/a:") << "empty: the current directory still";
    // The leading and trailing colons are empty elements, each meaning the current directory, so
    // none may be merged or trimmed.
    EXPECT_EQ(command_search_path("/a", "::/x:"), "/a:::/x:");
    const std::string standard = command_search_path("/a", nullptr);
    EXPECT_EQ(standard.substr(0, 4), "/a:/") << standard;
    // The added colon lets the search match a last element too; "/usr/bin" also satisfies it.
    EXPECT_NE((standard + ":").find("/bin:"), std::string::npos) << standard;
}

}  // namespace
