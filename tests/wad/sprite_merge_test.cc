// The sprite merge against the real DeuTex: the same inputs through
// `deutex -doom2 DIR -sprite -add ADDON OUT` and through build_sprite_merge
// must give the same WAD, lump for lump and byte for byte. On Freedoom with
// the demo's add-on and with add-ons made here, and on small IWADs made
// here; skipped where DeuTex or Freedoom is not installed
// (scripts/setup-demo-deps installs them). Then what the merge refuses.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "wad/sprite_merge.h"
#include "wad/wad_write.h"

namespace {

using bytes = std::vector<unsigned char>;
using lump_list = std::vector<std::pair<std::string, bytes>>;

// Given to build_sprite_merge directly and to DeuTex through a link. Tests that need it skip
// themselves when it is not there.
const char* const freedoom2_wad = "/usr/share/games/doom/freedoom2.wad";

// Data that differs from lump to lump: SIZE bytes from SEED.
bytes data(int seed, size_t size = 40) {
    // The first byte is seed * 37 modulo 251. As 251 is prime, seeds below 251 all start
    // differently: seed 1 gives 37, 48, 59 and seed 2 gives 74, 85, 96. So a lump taken from the
    // wrong place shows even when the sizes are the same.
    bytes b(size);
    for (size_t i = 0; i < size; ++i) b[i] = static_cast<unsigned char>((seed * 37 + i * 11) % 251);
    return b;
}

// The entries are given pointers into LUMPS, which must stay alive until write_pwad returns. The
// id is then written over the first four bytes, so ID needs at least four characters.
bytes make_wad(const lump_list& lumps, const char* id = "PWAD") {
    std::vector<pwad_lump> out;
    for (const auto& [name, d] : lumps) out.push_back({name, d.data(), d.size()});
    bytes wad = write_pwad(out);
    std::memcpy(wad.data(), id, 4);
    return wad;
}

// stat follows links, and any failure of it counts as not existing.
bool exists(const std::string& path) {
    struct stat s;
    return stat(path.c_str(), &s) == 0;
}

// /usr/games is searched last, after the directories of PATH. With PATH unset the string is
// ":/usr/games", whose empty first part is skipped. An empty result means not found, and the
// callers skip their test on it.
std::string find_deutex() {
    const char* path = std::getenv("PATH");
    std::stringstream places(std::string(path ? path : "") + ":/usr/games");
    for (std::string place; std::getline(places, place, ':');)
        if (!place.empty() && access((place + "/deutex").c_str(), X_OK) == 0)
            return place + "/deutex";
    return "";
}

// The stream is a temporary, so it is flushed and closed before this returns and another process
// can read the whole file at once. A file already there is replaced.
void write_file(const std::string& path, const bytes& content) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(content.data()), std::streamsize(content.size()));
}

// A file that cannot be opened gives empty bytes, so a missing output later shows as a difference
// in lumps.
bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs ARGV in DIRECTORY with its output to LOG; its exit status, or -1.
int run(const std::vector<std::string>& argv, const std::string& directory,
        const std::string& log) {
    // The pointers go into the strings of argv, which outlive the call. execv takes non-const
    // pointers but does not write through them, and it needs the null at the end. It does not
    // search PATH either, so argv[0] must be a path.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        // Opened before the chdir, so a relative log path would still mean the caller's directory.
        // Standard output and error share this one descriptor's file position, so neither
        // overwrites the other in the log.
        int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int in = open("/dev/null", O_RDONLY);
        if (out < 0 || in < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0 ||
            chdir(directory.c_str()) != 0)
            _exit(125);
        // execv returns only when it fails. _exit rather than exit keeps the child from running
        // the test program's exit handlers or flushing its copied buffers. 125 tells a failed
        // setup from 126, a program that could not be started.
        execv(args[0], args.data());
        _exit(126);
    }
    int status = 0;
    // A failed fork is tested first, because waitpid with -1 would wait for any child. A program
    // ended by a signal has no exit status and gives -1 as well.
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The lumps of a WAD in memory, for messages that say where two differ.
struct listed_lump {
    std::string name;
    bytes content;
};

// Takes the lump count from byte 4 and the directory's offset from byte 8, then walks entries of
// 16 bytes: offset, size, and a name of 8 bytes. With the directory at 52, entry 1 is at 68 and
// its name at 76.
std::vector<listed_lump> list_lumps(const bytes& wad) {
    // Little-endian: the bytes 10 02 00 00 (hex) give 0x210, or 528. Each byte is widened before
    // its shift, so a high last byte cannot reach an int's sign bit. There is no range check here;
    // the callers make sure four bytes are there.
    auto field = [&](size_t at) {
        return size_t(wad[at]) | size_t(wad[at + 1]) << 8 | size_t(wad[at + 2]) << 16 |
               size_t(wad[at + 3]) << 24;
    };
    std::vector<listed_lump> lumps;
    if (wad.size() < 12) return lumps;
    const size_t count = field(4), directory = field(8);
    // Stops at the first entry that does not fit in the file, so a directory cut short gives fewer
    // lumps instead of a read past the end.
    for (size_t i = 0; i < count && directory + 16 * i + 16 <= wad.size(); ++i) {
        const size_t at = directory + 16 * i, offset = field(at), size = field(at + 4);
        listed_lump lump;
        lump.name.assign(reinterpret_cast<const char*>(&wad[at + 8]), 8);
        // Cuts the name at its first NUL; a name of 8 full characters stays whole, as c_str ends
        // it. Bytes after the NUL are lost here, so only a comparison of the whole files sees
        // them.
        lump.name.resize(std::strlen(lump.name.c_str()));
        // A lump that points outside the file keeps its name and gets empty content.
        if (offset + size <= wad.size())
            lump.content.assign(wad.begin() + offset, wad.begin() + offset + size);
        lumps.push_back(lump);
    }
    return lumps;
}

// Gives each test a directory of its own and removes it afterwards. The helpers write the inputs
// there, let DeuTex and build_sprite_merge work from the same paths, and compare the two results.
class SpriteMergeTest : public testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
        char pattern[] = "/tmp/balemire-wad-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        // GoogleTest calls TearDown even after a failed SetUp, when dir_ is still empty.
        // remove_all deletes the doom2.wad links themselves, not the IWADs they point to, and with
        // an error_code it reports a failure without throwing.
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
    }

    // A second put under the same name replaces the file, which lets the loops below reuse one
    // name for each case. The path returned is absolute, so it still holds after run has changed
    // directory.
    std::string put(const std::string& name, const bytes& content) const {
        write_file(dir_ + "/" + name, content);
        return dir_ + "/" + name;
    }

    // What DeuTex builds from IWAD and ADDON, as the deusf adapter runs it:
    // in a scratch directory holding nothing but doom2.wad, the IWAD.
    bytes deutex_build(const std::string& deutex, const std::string& iwad,
                       const std::string& addon) {
        // A new number for each build: scratch-1 and deutex-1.wad, then scratch-2 and
        // deutex-2.wad. So the link never meets an older one, and a failed run cannot pass off an
        // earlier output as its own.
        const std::string scratch = dir_ + "/scratch-" + std::to_string(++builds_);
        const std::string out = dir_ + "/deutex-" + std::to_string(builds_) + ".wad";
        mkdir(scratch.c_str(), 0700);
        // The IWAD's path must be absolute, since a relative link target would be looked up from
        // the scratch directory.
        EXPECT_EQ(symlink(iwad.c_str(), (scratch + "/doom2.wad").c_str()), 0);
        const std::string log = dir_ + "/deutex.log";
        const int status =
            run({deutex, "-doom2", scratch, "-dir", scratch, "-sprite", "-add", addon, out},
                scratch, log);
        // The lambda runs only when the check fails, as GoogleTest evaluates the streamed message
        // only then.
        EXPECT_EQ(status, 0) << "DeuTex failed:\n" << std::string([&] {
            bytes b = read_file(log);
            return std::string(b.begin(), b.end());
        }());
        return read_file(out);
    }

    // That build_sprite_merge builds what DeuTex builds from the same files.
    void expect_as_deutex(const std::string& deutex, const std::string& iwad,
                          const std::string& addon) {
        // An ASSERT that fails here leaves only this function, so a caller's loop goes on to its
        // next case.
        const bytes theirs = deutex_build(deutex, iwad, addon);
        bytes ours;
        std::string error;
        ASSERT_TRUE(build_sprite_merge(iwad, addon, &ours, &error)) << error;
        const std::vector<listed_lump> a = list_lumps(ours), b = list_lumps(theirs);
        // The lumps both lists have are compared before the counts, so a missing or extra lump is
        // reported by the first place where the lists part. Contents are compared with == inside
        // ASSERT_TRUE to keep their bytes out of the message.
        for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
            ASSERT_EQ(a[i].name, b[i].name) << "lump " << i;
            ASSERT_TRUE(a[i].content == b[i].content) << "the data of lump " << i << ", " << a[i].name;
        }
        ASSERT_EQ(a.size(), b.size()) << "lumps";
        // Catches what the lists leave out: the id, the order of the data in the file, and name
        // bytes after a NUL.
        EXPECT_TRUE(ours == theirs) << "the same lumps, but not the same bytes";
    }

    // Has no slash at its end, and stays empty until SetUp has made the directory.
    std::string dir_;
    // Starts at 0 in each test, since GoogleTest makes a new fixture object for each.
    int builds_ = 0;
};

TEST_F(SpriteMergeTest, BuildsWhatDeutexBuildsFromFreedoomAndTheDemoAddon) {
    const std::string deutex = find_deutex();
    if (deutex.empty() || !exists(freedoom2_wad))
        GTEST_SKIP() << "needs deutex and freedoom (scripts/setup-demo-deps installs them)";
    const std::string game = dir_ + "/game";
    // The script's output goes to a log beside the game directory. BALEMIRE_SOURCE_DIR has to be a
    // string literal, as it is joined to the path by the compiler.
    ASSERT_EQ(run({"/bin/bash", BALEMIRE_SOURCE_DIR "/demo/assemble", game}, dir_,
                  dir_ + "/assemble.log"),
              0)
        << "demo/assemble failed";
    expect_as_deutex(deutex, freedoom2_wad, game + "/BSPRITES.WAD");
}

// Add-ons of every shape the merge takes, each against DeuTex on Freedoom.
TEST_F(SpriteMergeTest, BuildsWhatDeutexBuildsFromFreedoomAndAddonsOfEachShape) {
    const std::string deutex = find_deutex();
    if (deutex.empty() || !exists(freedoom2_wad))
        GTEST_SKIP() << "needs deutex and freedoom (scripts/setup-demo-deps installs them)";
    const bytes none;
    // Names given twice get different seeds, so the comparison shows which copy was taken and
    // where it was put. Flat sizes lie around 4096, a flat's 64 by 64 pixels. Names with a NUL
    // inside are built with an explicit length of 8, or they would end at that NUL.
    struct addon_case {
        const char* what;
        lump_list lumps;
        const char* id;
    } const cases[] = {
        {"sprites that replace, sprites that are new, flats and a lump",
         {{"DEMO1", data(1, 7)}, {"SS_START", none}, {"BON1A0", data(2)}, {"BALMA0", data(3, 41)},
          {"BON1B0", data(4, 42)}, {"BALMB0", data(5, 43)}, {"SS_END", none}, {"FF_START", none},
          {"FLOOR0_1", data(6, 4096)}, {"BALMF1", data(7, 4096)}, {"F_END", none}},
         "PWAD"},
        {"S_ markers, lower-case names, the flat section's parts",
         {{"s_start", none}, {"bon1a0", data(8)}, {"newsa0", data(9, 45)}, {"s_end", none},
          {"f_start", none}, {"F1_START", none}, {"flat1", data(10, 4096)}, {"F1_END", none},
          {"Flat2", data(11, 4096)}, {"ff_end", none}},
         "PWAD"},
        {"names given twice",
         {{"L1", data(12, 5)}, {"SS_START", none}, {"NEWAA0", data(13)}, {"BON1A0", data(14)},
          {"NEWBA0", data(15)}, {"NEWAA0", data(16)}, {"BON1A0", data(17)}, {"SS_END", none},
          {"L1", data(18, 6)}, {"FF_START", none}, {"FA", data(19, 4096)}, {"FB", data(20, 4096)},
          {"FA", data(21, 4096)}, {"FC", data(22, 4096)}, {"FF_END", none}, {"L2", data(23, 3)}},
         "PWAD"},
        {"entries of the sections that are no sprites or flats",
         {{"SS_START", none}, {"S1_START", none}, {"TINY", data(24, 8)}, {"SMALLA0", data(25, 9)},
          {"EMPTYA0", none}, {"SS_END", none}, {"FF_START", none}, {"F4095", data(26, 4095)},
          {"F4096", data(27, 4096)}, {"F4160", data(28, 4160)}, {"F8192", data(29, 8192)},
          {"F16384", data(30, 16384)}, {"F64", data(31, 64)}, {"F_END", none}},
         "PWAD"},
        {"names with bytes after their NUL",
         {{"SS_START", none}, {std::string("NEWAA0\0Z", 8), data(32)},
          {std::string("bOn1A0\0\0", 8), data(33)}, {"SS_END", none}, {"FF_START", none},
          {std::string("fx\0yy\0\0\0", 8), data(34, 4096)}, {"F_END", none}},
         "PWAD"},
        {"no sections: sprite and flat names as lumps",
         {{"BON1A0", data(35)}, {"FLOOR0_1", data(36, 4096)}},
         "PWAD"},
        {"sprites alone", {{"SS_START", none}, {"BON1C0", data(37, 99)}, {"SS_END", none}}, "PWAD"},
        {"flats alone", {{"FF_START", none}, {"BALMF2", data(38, 4096)}, {"F_END", none}}, "PWAD"},
        {"empty sections",
         {{"SS_START", none}, {"SS_END", none}, {"FF_START", none}, {"F_END", none}},
         "PWAD"},
        {"an IWAD's id", {{"SS_START", none}, {"BON1D0", data(39)}, {"SS_END", none}}, "IWAD"},
    };
    for (const addon_case& c : cases) {
        // Adds the case's description to any failure reported inside this pass of the loop.
        SCOPED_TRACE(c.what);
        expect_as_deutex(deutex, freedoom2_wad, put("addon.wad", make_wad(c.lumps, c.id)));
    }
}

// IWADs of shapes Freedoom does not show, each with the same add-on.
TEST_F(SpriteMergeTest, BuildsWhatDeutexBuildsFromSmallIwads) {
    const std::string deutex = find_deutex();
    // Freedoom is not needed here, as both files are made by the test.
    if (deutex.empty()) GTEST_SKIP() << "needs deutex (scripts/setup-demo-deps installs it)";
    const bytes none;
    // Replaces BON1A0 where the IWAD has it, and adds NEWAA0 and the flat FA. The third IWAD has
    // no BON1A0, and only the first has a flat section, so the others also show a flat added where
    // there was none.
    const std::string addon = put(
        "addon.wad", make_wad({{"SS_START", none}, {"BON1A0", data(1)}, {"NEWAA0", data(2)},
                               {"SS_END", none}, {"FF_START", none}, {"FA", data(3, 4096)},
                               {"F_END", none}}));
    struct iwad_case {
        const char* what;
        lump_list lumps;
    } const cases[] = {
        {"the other lumps left out",
         {{"PLAYPAL", data(4, 768)}, {"PNAMES", data(5, 4)}, {"S_START", none},
          {"BON1A0", data(6)}, {"BON1B0", data(7, 50)}, {"S_END", none}, {"F_START", none},
          {"FA", data(8, 4096)}, {"F_END", none}}},
        {"lower-case markers and names",
         {{"pnames", data(5, 4)}, {"s_start", none}, {"zed", data(9)}, {"bon1a0", data(10)},
          {"s_end", none}}},
        {"SS_ markers", {{"PNAMES", data(5, 4)}, {"SS_START", none}, {"ZED", data(9)}, {"SS_END", none}}},
        {"names given twice, small and empty entries",
         {{"PNAMES", data(5, 4)}, {"S_START", none}, {"BON1A0", data(11)}, {"S1_START", none},
          {"TINY", data(12, 8)}, {"BON1A0", data(13)}, {"ZED", data(14)}, {"ZED", data(15)},
          {"S_END", none}}},
    };
    for (const iwad_case& c : cases) {
        SCOPED_TRACE(c.what);
        expect_as_deutex(deutex, put("iwad.wad", make_wad(c.lumps, "IWAD")), addon);
    }
}

// What the merge does not build: inputs that are not whole, and what DeuTex
// refuses or treats in ways of its own. Nothing is built, and the message
// names the file.
TEST_F(SpriteMergeTest, RefusesWhatItDoesNotBuildAsDeutexDoes) {
    const bytes none;
    // Each case below spoils one file and pairs it with the good version of the other, so the
    // refusal can be put down to the spoiled one.
    const lump_list good_iwad = {{"PNAMES", data(1, 4)}, {"S_START", none}, {"BON1A0", data(2)},
                                 {"S_END", none}};
    const lump_list good_addon = {{"SS_START", none}, {"BON1A0", data(3)}, {"SS_END", none}};
    bytes cut = make_wad(good_addon);
    // One byte short is enough to make the file not whole.
    cut.resize(cut.size() - 1);
    bytes cut_iwad = make_wad(good_iwad, "IWAD");
    // 16 bytes is the size of one directory entry.
    cut_iwad.resize(cut_iwad.size() - 16);
    struct refused_case {
        const char* what;
        bytes iwad;
        bytes addon;
        const char* names;   // the file the message names: "iwad" or "addon"
        const char* saying;  // and a part of it
    } const cases[] = {
        {"an add-on cut short", make_wad(good_iwad, "IWAD"), cut, "addon", "not a whole WAD"},
        {"an add-on that is no WAD", make_wad(good_iwad, "IWAD"), bytes{'h', 'e', 'l', 'l', 'o'},
         "addon", "not a whole WAD"},
        {"an add-on of no lumps", make_wad(good_iwad, "IWAD"), make_wad({}), "addon", "no lumps"},
        {"a level", make_wad(good_iwad, "IWAD"),
         make_wad({{"MAP01", none}, {"THINGS", data(4, 10)}}), "addon", "MAP01"},
        {"a level's lumps without its marker", make_wad(good_iwad, "IWAD"),
         make_wad({{"DEMO1", data(4, 10)}, {"THINGS", data(4, 10)}}), "addon", "THINGS"},
        {"a level's marker alone", make_wad(good_iwad, "IWAD"),
         make_wad({{"E1M1", none}, {"DEMO1", data(4, 10)}}), "addon", "E1M1"},
        {"patches", make_wad(good_iwad, "IWAD"),
         make_wad({{"P_START", none}, {"WALL", data(5)}, {"P_END", none}}), "addon", "P_START"},
        {"textures", make_wad(good_iwad, "IWAD"), make_wad({{"TEXTURE1", data(6)}}), "addon",
         "TEXTURE1"},
        {"two sprite sections", make_wad(good_iwad, "IWAD"),
         make_wad({{"SS_START", none}, {"A", data(7)}, {"SS_END", none}, {"S_START", none},
                   {"B", data(8)}, {"S_END", none}}),
         "addon", "more than one"},
        {"a sprite section without its end", make_wad(good_iwad, "IWAD"),
         make_wad({{"SS_START", none}, {"A", data(7)}}), "addon", "sprite section"},
        {"a flat section ending before it starts", make_wad(good_iwad, "IWAD"),
         make_wad({{"F_END", none}, {"A", data(7, 4096)}, {"F_START", none}}), "addon",
         "flat section"},
        {"a flat part outside the flat section", make_wad(good_iwad, "IWAD"),
         make_wad({{"F1_START", none}, {"A", data(7, 4096)}, {"F1_END", none}}), "addon",
         "F1_START"},
        {"sections overlapping", make_wad(good_iwad, "IWAD"),
         make_wad({{"SS_START", none}, {"FF_START", none}, {"SS_END", none}, {"FF_END", none}}),
         "addon", "overlapping"},
        {"an IWAD without PNAMES",
         make_wad({{"S_START", none}, {"BON1A0", data(2)}, {"S_END", none}}, "IWAD"),
         make_wad(good_addon), "iwad", "PNAMES"},
        {"an IWAD without sprites", make_wad({{"PNAMES", data(1, 4)}}, "IWAD"),
         make_wad(good_addon), "iwad", "no sprite section"},
        {"an IWAD cut short", cut_iwad, make_wad(good_addon), "iwad", "not a whole WAD"},
    };
    for (const refused_case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string paths[2] = {put("iwad.wad", c.iwad), put("addon.wad", c.addon)};
        // Filled beforehand, so that finding it empty proves the merge clears its output when it
        // refuses, and does not just leave it alone.
        bytes built = {1, 2, 3};
        std::string error;
        EXPECT_FALSE(build_sprite_merge(paths[0], paths[1], &built, &error));
        EXPECT_TRUE(built.empty());
        // The message must hold the full path of the file at fault; any value of names other than
        // "iwad" selects the add-on.
        EXPECT_NE(error.find(std::string(c.names) == "iwad" ? paths[0] : paths[1]),
                  std::string::npos)
            << error;
        EXPECT_NE(error.find(c.saying), std::string::npos) << error;
    }
}

// An add-on with a sprite of almost 2 GB (a sparse file): the merge would
// not fit a WAD's 32-bit offsets, and is refused before anything is read.
TEST_F(SpriteMergeTest, RefusesAMergeLargerThanAWadCanBe) {
    const bytes none;
    const std::string iwad =
        put("iwad.wad", make_wad({{"PNAMES", data(1, 4)}, {"S_START", none}, {"BON1A0", data(2)},
                                  {"S_END", none}},
                                 "IWAD"));
    // The sprite runs from byte 12 to 2147483644, where the directory starts. Both numbers stay
    // just below 2^31, so the add-on itself has valid offsets and only the merge is too large.
    const unsigned long huge = 0x7ffffff0UL, directory = 12 + huge;
    bytes head = make_wad({});
    // Three entries, all zero at first: the two markers keep offset and size 0, and names shorter
    // than 8 bytes are already padded with NULs.
    bytes table(3 * 16, 0);
    auto put32 = [](unsigned char* at, unsigned long value) {
        for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
    };
    // The header of an empty WAD gets a new lump count and directory offset and keeps its id.
    put32(&head[4], 3);
    put32(&head[8], directory);
    // Entry 1 begins at byte 16 of the table: its offset at 16, its size at 20, its name at 24.
    // The names of entries 0 and 2 are at 8 and 40.
    put32(&table[16], 12);
    put32(&table[20], huge);
    std::memcpy(&table[8], "SS_START", 8);
    std::memcpy(&table[24], "BIGA0", 5);
    std::memcpy(&table[40], "SS_END", 6);
    const std::string addon = dir_ + "/addon.wad";
    int fd = open(addon.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, head.data(), 12, 0), 12);
    // Writing far past the end leaves a hole that reads as zeros. The file has its full length, so
    // it is not refused as cut short, yet takes little disk space where the file system supports
    // holes.
    ASSERT_EQ(pwrite(fd, table.data(), table.size(), directory), ssize_t(table.size()));
    close(fd);
    bytes built;
    std::string error;
    EXPECT_FALSE(build_sprite_merge(iwad, addon, &built, &error));
    EXPECT_TRUE(built.empty());
    EXPECT_NE(error.find("larger than a WAD can be"), std::string::npos) << error;
}

// Neither file exists, and the message has to name the IWAD, the first of the two.
TEST_F(SpriteMergeTest, SaysWhichFileIsMissing) {
    bytes built;
    std::string error;
    EXPECT_FALSE(build_sprite_merge(dir_ + "/nothing.wad", dir_ + "/addon.wad", &built, &error));
    EXPECT_NE(error.find(dir_ + "/nothing.wad"), std::string::npos) << error;
}

}  // namespace
