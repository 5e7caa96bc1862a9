// The directory of the adapters, found from the launcher's own place, and
// the PATH that the commands get with it first.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>

#include "game_directory.h"
#include "platform/posix/command_environment.h"

namespace {

// The directory found for a launcher at this path, "" for none: in the
// launcher's own buffer, as the launcher looks for it.
std::string adapter_directory(const std::string& launcher) {
    // One buffer serves as input and output, so the search must cope with overwriting the
    // launcher's path. The result can be longer than that path, as with /usr/games/balemire and
    // /usr/libexec/balemire, so the size passed is the whole buffer's.
    char path[PATH_MAX];
    if (launcher.size() >= sizeof path) return "(too long)";
    launcher.copy(path, launcher.size());
    path[launcher.size()] = '\0';
    return adapter_directory_for(path, path, sizeof path) ? path : "";
}

// The PATH the commands get, without "PATH=".
std::string search_path(const char* directory, const char* path) {
    // The entry belongs to the caller and is released with free(), so its text is copied first.
    char* entry = command_search_path(directory, path);
    if (entry == nullptr) return "(no memory)";
    std::string value = entry;
    std::free(entry);
    return value.compare(0, 5, "PATH=") == 0 ? value.substr(5) : "(no PATH=) " + value;
}

struct layout_case {
    const char* what;
    const char* directory_made;  // below the test's root; nullptr: none
    const char* launcher;        // below the test's root
    const char* found;           // below the test's root; nullptr: ""
};
// PrintToStringParamName builds the test names from this output, so each `what` must be unique and
// made of letters, digits and underscores.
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
        // mkdir makes one level at a time, parents first. For "/usr/libexec/balemire" the slashes
        // at 4 and 12 give /usr and /usr/libexec; then find returns npos, substr takes the whole
        // text and the loop ends after the last level.
        for (size_t at = 0; at != std::string::npos;) {
            size_t next = rest.find('/', at + 1);
            made = root + rest.substr(0, next);
            mkdir(made.c_str(), 0755);
            at = next;
        }
    }
    const std::string found = adapter_directory(root + c.launcher);
    EXPECT_EQ(found, c.found == nullptr ? "" : root + c.found);
}

// In the last case the directory does exist, but a colon separates the entries of PATH, so it
// could not be named there.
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
    std::ofstream(dir.root() + "/libexec/balemire") << "a file";
    EXPECT_EQ(adapter_directory(dir.root() + "/bin/balemire"), "");
    EXPECT_EQ(adapter_directory("balemire"), "");
    EXPECT_EQ(adapter_directory(""), "");
}

TEST(AdapterDirectoryOf, ADirectoryLongerThanTheBufferGivesNone) {
    harness::GameDirectory dir;
    const std::string adapters = dir.root() + "/libexec";
    mkdir(adapters.c_str(), 0755);
    mkdir((adapters + "/balemire").c_str(), 0755);
    const std::string launcher = dir.root() + "/bin/balemire";
    std::string found(adapters.size() + 10, 'x');  // "/balemire" and the zero, not one more
    EXPECT_EQ(adapter_directory_for(launcher.c_str(), &found[0], found.size() - 1), 0);
    EXPECT_EQ(adapter_directory_for(launcher.c_str(), &found[0], found.size()), 1);
    // The buffer's last character is the zero, so comparing the std::string itself would fail;
    // c_str() stops the comparison before it.
    EXPECT_EQ(found.c_str(), adapters + "/balemire");
}

// An empty entry in PATH means the current directory, so colons at either end or side by side must
// survive. A null path stands for PATH not being set, and a standard path is used then.
TEST(CommandSearchPath, PutsTheDirectoryFirstAndKeepsPathAsItIs) {
    EXPECT_EQ(search_path("/a", "/usr/bin:/bin"), "/a:/usr/bin:/bin");
    EXPECT_EQ(search_path("/a", ""), "/a:") << "empty: the current directory still";
    EXPECT_EQ(search_path("/a", "::/x:"), "/a:::/x:");
    const std::string standard = search_path("/a", nullptr);
    EXPECT_EQ(standard.substr(0, 4), "/a:/") << standard;
    // The added colon lets /bin match as the last entry too.
    EXPECT_NE((standard + ":").find("/bin:"), std::string::npos) << standard;
}

}  // namespace
