// The one name rule (src/platform/posix/names.h) in real directories: which
// entry a name means, and the launcher's existence test and removal on it.

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <strings.h>
#include <vector>

#include "common/ascii.h"
#include "game_directory.h"
#include "platform/host.h"
#include "platform/posix/names.h"

namespace {

// A fresh directory that the test works in, removed afterwards.
class InDirectory : public ::testing::Test {
  protected:
    void SetUp() override {
        directory_ = dir_.game();
        ASSERT_EQ(getcwd(previous_, sizeof previous_), previous_);
        ASSERT_EQ(chdir(directory_.c_str()), 0);
    }
    void TearDown() override { ASSERT_EQ(chdir(previous_), 0); }

    harness::GameDirectory dir_;
    std::string directory_;
    char previous_[4096];
};

void make_file(const std::string& name, const std::string& content = "data") {
    std::ofstream(name) << content;
}

// The entries of the current directory in the order readdir gives them.
std::vector<std::string> directory_order() {
    std::vector<std::string> names;
    DIR* directory = opendir(".");
    while (const dirent* item = readdir(directory)) {
        if (std::strcmp(item->d_name, ".") != 0 && std::strcmp(item->d_name, "..") != 0)
            names.push_back(item->d_name);
    }
    closedir(directory);
    return names;
}

size_t position_of(const std::string& name) {
    std::vector<std::string> order = directory_order();
    for (size_t i = 0; i < order.size(); ++i)
        if (order[i] == name) return i;
    return order.size();
}

// Makes REAL a regular file and each of DANGLING a link that leads nowhere,
// arranged so that a dangling one comes before REAL in directory order.
// File systems order entries by a hash of the name (ext4) or newest first
// (tmpfs): one of the two ways of making them gives that order.
bool make_dangling_before(const std::string& real, const std::vector<std::string>& dangling) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt == 1) make_file(real);
        for (const std::string& name : dangling) symlink("nowhere", name.c_str());
        if (attempt == 0) make_file(real);
        for (const std::string& name : dangling)
            if (position_of(name) < position_of(real)) return true;
        unlink(real.c_str());
        for (const std::string& name : dangling) unlink(name.c_str());
    }
    return false;
}

struct rule_case {
    const char* what;
    const char* setup;    // shell commands run in the directory
    const char* name;     // looked up
    name_lookup outcome;
    const char* entry;    // the entry picked ("" when none); "*" for the first
                          // entry of another case in directory order
    int error;
};

class NameRule : public InDirectory, public ::testing::WithParamInterface<rule_case> {};

TEST_P(NameRule, PicksTheEntryTheRuleMeans) {
    const rule_case& c = GetParam();
    ASSERT_EQ(std::system(c.setup), 0) << c.setup;
    std::string expected = c.entry;
    if (expected == "*") {
        for (const std::string& name : directory_order()) {
            if (strcasecmp(name.c_str(), c.name) == 0) {
                expected = name;
                break;
            }
        }
    }
    name_path entry{};
    int error = -1;
    EXPECT_EQ(look_up_name(c.name, &entry, &error), c.outcome);
    if (c.outcome == name_found || c.outcome == name_unresolved) {
        EXPECT_EQ(std::string(entry.text), expected);
    }
    EXPECT_EQ(error, c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NameRule,
    ::testing::Values(
        rule_case{"exact", "touch BALEM_FX.WAD", "BALEM_FX.WAD", name_found, "BALEM_FX.WAD", 0},
        rule_case{"other_case", "touch balem_fx.wad", "BALEM_FX.WAD", name_found, "balem_fx.wad", 0},
        rule_case{"exact_before_other_cases", "touch balem_fx.wad BALEM_FX.WAD Balem_Fx.Wad",
                  "BALEM_FX.WAD", name_found, "BALEM_FX.WAD", 0},
        rule_case{"other_cases_in_directory_order",
                  "touch balem_fx.wad Balem_Fx.Wad bALEM_fX.wAD BALEM_fx.wad", "BALEM_FX.WAD",
                  name_found, "*", 0},
        rule_case{"dangling_exact_gives_way", "ln -s nowhere BALEM_FX.WAD && touch BALEM_fx.wad",
                  "BALEM_FX.WAD", name_found, "BALEM_fx.wad", 0},
        rule_case{"loop_exact_gives_way", "ln -s BALEM_FX.WAD BALEM_FX.WAD && touch balem_FX.wad",
                  "BALEM_FX.WAD", name_found, "balem_FX.wad", 0},
        rule_case{"link_to_a_file", "touch target && ln -s target balem_FX.wad", "BALEM_FX.WAD",
                  name_found, "balem_FX.wad", 0},
        rule_case{"directory", "mkdir balem_fx.wad", "BALEM_FX.WAD", name_found, "balem_fx.wad", 0},
        // The launcher checks BSPRITES.WAD, deusf reads
        // bsprites.wad; both mean the real file.
        rule_case{"junk_link_beside_the_real_file_lower",
                  "ln -s nowhere bsprites.wad && cp /dev/null Bsprites.WAD", "bsprites.wad",
                  name_found, "Bsprites.WAD", 0},
        rule_case{"junk_link_beside_the_real_file_upper",
                  "ln -s nowhere bsprites.wad && cp /dev/null Bsprites.WAD", "BSPRITES.WAD",
                  name_found, "Bsprites.WAD", 0},
        rule_case{"junk_loop_beside_the_real_file",
                  "ln -s bsprites.wad bsprites.wad && cp /dev/null Bsprites.WAD", "bsprites.wad",
                  name_found, "Bsprites.WAD", 0},
        rule_case{"only_a_dangling_link", "ln -s nowhere balem_fx.wad", "BALEM_FX.WAD",
                  name_unresolved, "balem_fx.wad", ENOENT},
        rule_case{"only_a_loop", "ln -s BALEM_FX.WAD BALEM_FX.WAD", "BALEM_FX.WAD",
                  name_unresolved, "BALEM_FX.WAD", ELOOP},
        rule_case{"unresolved_exact_first",
                  "ln -s nowhere balem_fx.wad && ln -s nowhere BALEM_FX.WAD", "BALEM_FX.WAD",
                  name_unresolved, "BALEM_FX.WAD", ENOENT},
        rule_case{"absent", "touch BALEM_FX.WA BALEM_FX.WAD.old XBALEM_FX.WAD", "BALEM_FX.WAD",
                  name_absent, "", ENOENT},
        rule_case{"last_part_only_in_any_case", "mkdir sub && touch sub/Bsprites.WAD",
                  "sub/bsprites.wad", name_found, "sub/Bsprites.WAD", 0},
        rule_case{"directory_part_as_given", "mkdir sub && touch sub/Bsprites.WAD",
                  "SUB/bsprites.wad", name_absent, "", ENOENT},
        rule_case{"under_a_file", "touch DOOM2", "DOOM2/DOOM2.WAD", name_absent, "", ENOTDIR},
        // ASCII only: the dotted capital I and the dotless small i of
        // Turkish, and other letters beyond ASCII, are never case variants.
        rule_case{"dotted_capital_i_is_not_i", "touch 'BALEM\xC4\xB0RE.WAD'", "BALEMIRE.WAD",
                  name_absent, "", ENOENT},
        rule_case{"dotless_small_i_is_not_i", "touch 'balem\xC4\xB1re.wad'", "BALEMIRE.WAD",
                  name_absent, "", ENOENT},
        rule_case{"letters_beyond_ascii_exactly", "touch '\xC3\xA4.wad'", "\xC3\x84.WAD",
                  name_absent, "", ENOENT}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(InDirectory, ADanglingLinkFirstInDirectoryOrderHidesNothing) {
    ASSERT_TRUE(make_dangling_before("BALEM_fx.wad", {"balem_fx.wad", "Balem_Fx.Wad"}))
        << "could not put a dangling link first in this file system's order";
    name_path entry{};
    int error = -1;
    EXPECT_EQ(look_up_name("BALEM_FX.WAD", &entry, &error), name_found);
    EXPECT_EQ(std::string(entry.text), "BALEM_fx.wad");
    int error_number = 0;
    EXPECT_EQ(host_find_file("BALEM_FX.WAD", &error_number), file_found);
}

// --- The launcher's existence test and removal on the rule -------------------

struct host_case {
    const char* what;
    const char* setup;
    int exists;
    int error_number;  // when it is not there
    int removed;       // what host_remove_file returns
    const char* kept;  // an entry that must still be there afterwards ("" for none)
    const char* gone;  // an entry that must be gone afterwards ("" for none)
};

class HostOnTheRule : public InDirectory, public ::testing::WithParamInterface<host_case> {};

TEST_P(HostOnTheRule, ChecksAndRemovesTheEntryTheRulePicks) {
    const host_case& c = GetParam();
    ASSERT_EQ(std::system(c.setup), 0) << c.setup;
    int error_number = 0;
    const file_lookup lookup = host_find_file("BALEM_FX.WAD", &error_number);
    if (c.exists == 1) {
        EXPECT_EQ(lookup, file_found);
    } else if (c.error_number == 2) {
        EXPECT_EQ(lookup, file_absent);
    } else {
        EXPECT_EQ(lookup, file_failed);
        EXPECT_EQ(error_number, c.error_number);
    }
    EXPECT_EQ(host_remove_file("BALEM_FX.WAD", &error_number) == file_removed, c.removed == 1);
    struct stat status;
    if (c.kept[0] != '\0') {
        EXPECT_EQ(lstat(c.kept, &status), 0) << c.kept << " was removed";
    }
    if (c.gone[0] != '\0') {
        EXPECT_NE(lstat(c.gone, &status), 0) << c.gone << " is still there";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostOnTheRule,
    ::testing::Values(
        // A dangling link does not hide the partial build.
        host_case{"dangling_link_hides_no_partial_build",
                  "ln -s nowhere BALEM_FX.WAD && echo partial > BALEM_fx.wad", 1, 0, 1,
                  "BALEM_FX.WAD", "BALEM_fx.wad"},
        host_case{"loop_hides_no_good_build",
                  "ln -s BALEM_FX.WAD BALEM_FX.WAD && echo built > balem_fx.wad", 1, 0, 1,
                  "BALEM_FX.WAD", "balem_fx.wad"},
        host_case{"loop_alone_is_not_there", "ln -s BALEM_FX.WAD BALEM_FX.WAD", 0, 2, 0,
                  "BALEM_FX.WAD", ""},
        host_case{"dangling_link_alone_is_not_there", "ln -s nowhere balem_fx.wad", 0, 2, 0,
                  "balem_fx.wad", ""},
        host_case{"link_to_a_file_is_never_removed", "echo x > target && ln -s target Balem_fx.wad",
                  1, 0, 0, "Balem_fx.wad", ""},
        host_case{"directory_is_never_removed", "mkdir balem_fx.wad", 1, 0, 0, "balem_fx.wad", ""},
        host_case{"exact_file_first", "echo a > BALEM_FX.WAD && echo b > balem_fx.wad", 1, 0, 1,
                  "balem_fx.wad", "BALEM_FX.WAD"}),
    [](const auto& info) { return std::string(info.param.what); });

// --- Whatever the locale --------------------------------------------------------

// A Turkish locale, made with localedef in a directory of the test's own. In
// it strcasecmp does not take 'I' for 'i'; the rule still does.
TEST_F(InDirectory, NamesCompareInAsciiEvenInATurkishLocale) {
    if (std::system("command -v localedef >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "localedef is not installed";
    std::string locales = directory_ + "/locales";
    std::string command = "mkdir -p '" + locales + "' && localedef -i tr_TR -f UTF-8 '" + locales +
                          "/tr_TR.UTF-8' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) GTEST_SKIP() << "localedef cannot make tr_TR.UTF-8";
    setenv("LOCPATH", locales.c_str(), 1);
    ASSERT_NE(std::setlocale(LC_ALL, "tr_TR.UTF-8"), nullptr);
    bool turkish_case = strcasecmp("BALEMIRE.WAD", "balemire.wad") != 0;

    make_file("balemire.wad");
    name_path entry{};
    int error = -1;
    name_lookup outcome = look_up_name("BALEMIRE.WAD", &entry, &error);
    bool equal = equal_ignoring_ascii_case("I", "i");
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");

    EXPECT_TRUE(turkish_case) << "the locale is not Turkish: the test shows nothing";
    EXPECT_EQ(outcome, name_found);
    EXPECT_EQ(std::string(entry.text), "balemire.wad");
    EXPECT_TRUE(equal);
}

}  // namespace
