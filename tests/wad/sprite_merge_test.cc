// The sprite merge against the real DeuTex: the same inputs through
// `deutex -doom2 DIR -sprite -add ADDON OUT`, run as the deusf adapter runs
// it, and through build_sprite_merge must give the same file, byte for byte.
// On Freedoom's three IWADs, each as the IWAD with add-ons cut from each (and
// each whole as the add-on), on the demo's add-on, and on small WADs made
// here; skipped where DeuTex or Freedoom is not installed
// (scripts/setup-demo-deps installs them). Then where the merge refuses:
// where DeuTex builds nothing, where what it builds is no whole sprite
// build, and inputs that are no whole WADs.

#include "wad/sprite_merge.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "wad/wad_check.h"
#include "wad/wad_write.h"

namespace {

using bytes = std::vector<unsigned char>;
using lump_list = std::vector<std::pair<std::string, bytes>>;

// FreedoomMerge takes its parameter as an index into this array, and the names given to its
// instances follow the same order. A change of order here has to be made there too.
const char* const freedoom_wads[] = {"/usr/share/games/doom/freedoom1.wad",
                                     "/usr/share/games/doom/freedoom2.wad",
                                     "/usr/share/games/doom/freedm.wad"};
const char* const freedoom2_wad = freedoom_wads[1];
// The content of markers and other empty lumps.
const bytes none;

// Data that differs from lump to lump: SIZE bytes from SEED.
bytes data(int seed, size_t size = 40) {
    bytes b(size);
    // The sum is taken modulo 251, so data(1, 3) is 37, 48, 59. The same seed gives the same
    // bytes, and a shorter size gives a prefix of a longer one.
    for (size_t i = 0; i < size; ++i) b[i] = static_cast<unsigned char>((seed * 37 + i * 11) % 251);
    return b;
}

// Stores the low 16 bits, lowest byte first, as WADs and pictures have them. The buffer must
// already reach past the two bytes.
void put16(bytes& b, size_t at, int value) {
    b[at] = static_cast<unsigned char>(value);
    b[at + 1] = static_cast<unsigned char>(value >> 8);
}
// The same for 32 bits. The value is a long so that callers can pass sizes and offsets without a
// narrowing conversion of their own.
void put32(bytes& b, size_t at, long value) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

// A picture as the engines draw it: WIDTH columns of one pixel each.
bytes picture(int seed, int width = 2) {
    // Eight bytes of header, of which the width and the height are set below and the rest stays 0,
    // then a table of one 4-byte offset for each column.
    bytes b(8 + 4 * width);
    put16(b, 0, width);
    put16(b, 2, 1);
    for (int x = 0; x < width; ++x) {
        // The offset is the buffer's present end, so it must be stored before the column's bytes
        // are added. With a width of 2 the table ends at 16, and the columns start at 16 and 22.
        put32(b, 8 + 4 * x, long(b.size()));
        // A column is one post of 6 bytes: top row 0, length 1, a padding byte, the pixel, another
        // padding byte, and 0xff to end the column.
        for (int v : {0, 1, (seed + x) & 0xff, (seed + x) & 0xff, (seed + x) & 0xff, 0xff})
            b.push_back(static_cast<unsigned char>(v));
    }
    return b;
}

// Puts exactly four bytes in front, whatever they are, so a header may contain zeros, as
// "\1\0\0\0" does. A literal shorter than that would be read past its end.
bytes with_header(const char* four, bytes rest) {
    rest.insert(rest.begin(), four, four + 4);
    return rest;
}

bytes make_wad(const lump_list& lumps, const char* id = "PWAD") {
    std::vector<pwad_lump> out;
    // The entries point into the caller's lumps and copy no data, so the list has to live until
    // write_pwad has returned.
    for (const auto& [name, d] : lumps) out.push_back({name, d.data(), d.size()});
    bytes wad = write_pwad(out);
    // write_pwad is used for both kinds, and the id in the first four bytes is then replaced, so
    // an IWAD made here differs from a PWAD in nothing else.
    std::memcpy(wad.data(), id, 4);
    return wad;
}

bool exists(const std::string& path) {
    struct stat s;
    return stat(path.c_str(), &s) == 0;
}

std::string find_deutex() {
    const char* path = std::getenv("PATH");
    // /usr/games is looked in last, since games are often installed there without its being in
    // PATH. Empty parts of PATH are passed over, and the result is empty when no directory has the
    // program.
    std::stringstream places(std::string(path ? path : "") + ":/usr/games");
    for (std::string place; std::getline(places, place, ':');)
        if (!place.empty() && access((place + "/deutex").c_str(), X_OK) == 0)
            return place + "/deutex";
    return "";
}

// Replaces a file that exists. The stream is a temporary, so the file is closed by the end of the
// statement and another program can read it.
void write_file(const std::string& path, const bytes& content) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(content.data()), std::streamsize(content.size()));
}

// A file that can't be opened gives no bytes, the same as an empty one; deutex_build relies on
// this when no output was written.
bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs ARGV in DIRECTORY with its output to LOG; its exit status, or -1.
int run(const std::vector<std::string>& argv, const std::string& directory,
        const std::string& log) {
    // The pointers refer to the strings in argv, which outlive the call to execv. The list is made
    // before the fork, so the child has nothing to allocate.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int in = open("/dev/null", O_RDONLY);
        // The log was opened before the change of directory, so a relative log path still refers
        // to the caller's directory. The program's own path and its arguments are used after the
        // change, so they should be absolute.
        if (out < 0 || in < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0 ||
            chdir(directory.c_str()) != 0)
            _exit(125);
        // execv does no search in PATH, so the first argument must be a path. The child leaves
        // with _exit, which skips the test process's exit handlers and doesn't flush its buffered
        // output a second time.
        execv(args[0], args.data());
        _exit(126);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    // A program ended by a signal gives -1, as does a failed fork, so neither can be mistaken for
    // an exit status.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The lumps of a WAD in memory, names as stored (up to their NUL).
lump_list lumps_of(const bytes& wad) {
    // Reads four bytes, lowest first, without checking the range; the callers below make sure that
    // the bytes are there.
    auto field = [&](size_t at) {
        return size_t(wad[at]) | size_t(wad[at + 1]) << 8 | size_t(wad[at + 2]) << 16 |
               size_t(wad[at + 3]) << 24;
    };
    lump_list lumps;
    if (wad.size() < 12) return lumps;
    const size_t count = field(4), directory = field(8);
    // The count in the header is not relied on alone: the loop also ends at the first entry that
    // would not lie whole within the data.
    for (size_t i = 0; i < count && directory + 16 * i + 16 <= wad.size(); ++i) {
        const size_t at = directory + 16 * i, offset = field(at), size = field(at + 4);
        std::string name(reinterpret_cast<const char*>(&wad[at + 8]), 8);
        // A name of eight characters has no NUL, so the length is limited to 8.
        name.resize(strnlen(name.c_str(), 8));
        bytes content;
        // A lump that reaches past the end is kept with empty content, so the list still has its
        // name and its place.
        if (offset + size <= wad.size())
            content.assign(wad.begin() + offset, wad.begin() + offset + size);
        lumps.push_back({name, content});
    }
    return lumps;
}

// The entries of LUMPS from the one named FIRST to the one named LAST (the
// first of each name), both included; none when either is missing.
lump_list cut(const lump_list& lumps, const std::string& first, const std::string& last) {
    size_t from = lumps.size(), to = lumps.size();
    for (size_t i = 0; i < lumps.size(); ++i) {
        if (from == lumps.size() && lumps[i].first == first) from = i;
        // The end is looked for only from the start on, so an earlier lump named LAST does not
        // count. The start is set just above in the same round, so one lump can be both:
        // cut(lumps, "PNAMES", "PNAMES") gives that lump alone.
        if (from < lumps.size() && to == lumps.size() && lumps[i].first == last) to = i;
    }
    if (from == lumps.size() || to == lumps.size()) return {};
    return lump_list(lumps.begin() + long(from), lumps.begin() + long(to) + 1);
}

// Keeps the order of the parts. A part that cut did not find is empty and adds nothing.
lump_list joined(std::initializer_list<lump_list> parts) {
    lump_list all;
    for (const lump_list& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// What a later run's check says of a WAD in memory.
wad_verdict check_as_built(const bytes& wad) {
    struct reader {
        static bool read(void* file, unsigned long long offset, unsigned char* buffer,
                         unsigned size) {
            const bytes* b = static_cast<const bytes*>(file);
            // A read past the end fails, as it would on a file that is too short, instead of
            // copying bytes from outside the vector.
            if (offset + size > b->size()) return false;
            std::memcpy(buffer, b->data() + offset, size);
            return true;
        }
    };
    unsigned char buffer[4096];
    // The callback takes a plain void pointer, so the const has to be cast away; the reader above
    // takes it back as const and only reads.
    return check_built_wad(wad.size(), reader::read, const_cast<bytes*>(&wad), buffer,
                           sizeof buffer);
}

class SpriteMergeTest : public testing::Test {
  protected:
    void SetUp() override {
        // An array and not a pointer to a literal, because mkdtemp writes the directory's name
        // into it.
        char pattern[] = "/tmp/balemire-wad-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        deutex_ = find_deutex();
    }
    void TearDown() override {
        std::error_code ignored;
        // dir_ stays empty if SetUp could not make the directory, and then there is nothing to
        // remove. The error code keeps a failed removal from throwing.
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
    }

    // Returns the full path, which stays valid after a change of directory. The same name replaces
    // the earlier file, so the cases of a loop can share one name.
    std::string put(const std::string& name, const bytes& content) const {
        write_file(dir_ + "/" + name, content);
        return dir_ + "/" + name;
    }

    // What DeuTex builds from IWAD and ADDON, as the deusf adapter runs it:
    // in a scratch directory holding nothing but doom2.wad, a link to the
    // IWAD, with -dir that directory. Empty when it builds nothing; *LOG
    // gets what it said.
    bytes deutex_build(const std::string& iwad, const std::string& addon,
                       std::string* log = nullptr) {
        // The number goes up with each build, so a scratch directory or an output is never shared
        // with an earlier build in the same test.
        const std::string scratch = dir_ + "/scratch-" + std::to_string(++builds_);
        const std::string out = dir_ + "/deutex-" + std::to_string(builds_) + ".wad";
        mkdir(scratch.c_str(), 0700);
        // The link holds the IWAD's path as it was given and is resolved from the scratch
        // directory, so that path has to be absolute.
        EXPECT_EQ(symlink(iwad.c_str(), (scratch + "/doom2.wad").c_str()), 0);
        const std::string log_path = dir_ + "/deutex.log";
        const int status =
            run({deutex_, "-doom2", scratch, "-dir", scratch, "-sprite", "-add", addon, out},
                scratch, log_path);
        const bytes said = read_file(log_path);
        if (log) *log = std::string(said.begin(), said.end());
        // A status other than 0 counts as no build, even if some output was left behind. An output
        // that is missing after a status of 0 comes out empty as well.
        bytes built = status == 0 ? read_file(out) : bytes();
        std::filesystem::remove_all(scratch);
        unlink(out.c_str());
        return built;
    }

    // That build_sprite_merge builds what DeuTex builds from the same files.
    void expect_as_deutex(const std::string& iwad, const std::string& addon) {
        std::string log;
        const bytes theirs = deutex_build(iwad, addon, &log);
        // Checked first, so that two empty results can't pass for equal ones.
        ASSERT_FALSE(theirs.empty()) << "DeuTex built nothing:\n" << log;
        bytes ours;
        std::string error;
        ASSERT_TRUE(build_sprite_merge(iwad, addon, &ours, &error)) << error;
        // Equality of the whole files is what decides. Everything after this line only looks for
        // the first difference, to give a message that can be used.
        if (ours == theirs) return;
        const lump_list a = lumps_of(ours), b = lumps_of(theirs);
        for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
            ASSERT_EQ(a[i].first, b[i].first) << "lump " << i;
            // Compared inside ASSERT_TRUE so that a failure doesn't print the whole lump. A failed
            // ASSERT leaves this function but not the caller's loop, so the remaining cases still
            // run.
            ASSERT_TRUE(a[i].second == b[i].second)
                << "the data of lump " << i << ", " << a[i].first;
        }
        ASSERT_EQ(a.size(), b.size()) << "lumps";
        // Reached when names, contents and count all agree, so the difference is in the layout,
        // for example in the offsets or in the bytes after a name's NUL.
        ADD_FAILURE() << "the same lumps, but not the same bytes";
    }

    bool have_deutex() const { return !deutex_.empty(); }

    std::string dir_;
    std::string deutex_;
    int builds_ = 0;
};

// --- Freedoom --------------------------------------------------------------------

TEST_F(SpriteMergeTest, BuildsWhatDeutexBuildsFromFreedoomAndTheDemoAddon) {
    if (!have_deutex() || !exists(freedoom2_wad))
        GTEST_SKIP() << "needs deutex and freedoom (scripts/setup-demo-deps installs them)";
    const std::string game = dir_ + "/game";
    // The script gets the directory to fill as its argument; its output goes to assemble.log in
    // the test's directory, which is removed with it.
    ASSERT_EQ(run({"/bin/bash", BALEMIRE_SOURCE_DIR "/demo/assemble", game}, dir_,
                  dir_ + "/assemble.log"),
              0)
        << "demo/assemble failed";
    expect_as_deutex(freedoom2_wad, game + "/BSPRITES.WAD");
}

// Each of Freedoom's IWADs as the IWAD, with add-ons cut from each of them:
// their sprites and their flats with the flat section's parts, as they are;
// a level, with the patches, PNAMES and the textures; and the whole IWAD as
// the add-on.
class FreedoomMerge : public SpriteMergeTest, public testing::WithParamInterface<int> {};

TEST_P(FreedoomMerge, BuildsWhatDeutexBuildsFromAddonsCutFromEachIwad) {
    // The parameter picks the IWAD, and the loop below goes through all three as the source of the
    // add-ons: with three kinds of add-on each, that makes 27 comparisons over the three
    // instances.
    const std::string iwad = freedoom_wads[GetParam()];
    for (const char* wad : freedoom_wads)
        if (!have_deutex() || !exists(wad))
            GTEST_SKIP() << "needs deutex and " << wad
                         << " (freedoom and freedm; scripts/setup-demo-deps installs them)";
    for (const char* source : freedoom_wads) {
        SCOPED_TRACE(std::string(source) + " onto " + iwad);
        const lump_list lumps = lumps_of(read_file(source));
        // Takes the level's marker and everything up to the first BLOCKMAP after it. An IWAD whose
        // levels are named by episode has no MAP01, and cut then returns nothing, so E1M1 is tried
        // next.
        lump_list level = cut(lumps, "MAP01", "BLOCKMAP");
        if (level.empty()) level = cut(lumps, "E1M1", "BLOCKMAP");
        ASSERT_FALSE(level.empty());
        const lump_list sprites_and_flats =
            joined({cut(lumps, "S_START", "S_END"), cut(lumps, "F_START", "F_END")});
        // PNAMES and TEXTURE1 are cut as single lumps. They go along with the patches because the
        // textures refer to patches through PNAMES.
        const lump_list level_and_patches =
            joined({level, cut(lumps, "PNAMES", "PNAMES"), cut(lumps, "TEXTURE1", "TEXTURE1"),
                    cut(lumps, "P_START", "P_END")});
        // cut gives nothing when a marker is missing. Without these lower limits the comparison
        // could pass on an add-on that is almost empty.
        ASSERT_GT(sprites_and_flats.size(), 1000u);
        ASSERT_GT(level_and_patches.size(), 100u);
        {
            SCOPED_TRACE("its sprites and flats");
            expect_as_deutex(iwad, put("addon.wad", make_wad(sprites_and_flats)));
        }
        {
            SCOPED_TRACE("a level, its patches and textures");
            expect_as_deutex(iwad, put("addon.wad", make_wad(level_and_patches)));
        }
        {
            SCOPED_TRACE("the whole IWAD");
            // The file itself is passed and not a copy made by make_wad, so its own layout is
            // read, and it carries an IWAD's id.
            expect_as_deutex(iwad, source);
        }
    }
}

// Makes one instance for each index. The names below replace the numbers in the test's name and
// must match the order of freedoom_wads.
INSTANTIATE_TEST_SUITE_P(Iwads, FreedoomMerge, testing::Values(0, 1, 2),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(info.param == 0   ? "freedoom1"
                                                : info.param == 1 ? "freedoom2"
                                                                  : "freedm");
                         });

// --- Small add-ons --------------------------------------------------------------

// Add-ons of every shape, each against DeuTex on Freedoom: Phase 2.
TEST_F(SpriteMergeTest, BuildsWhatDeutexBuildsFromAddonsOfEachShape) {
    if (!have_deutex() || !exists(freedoom2_wad))
        GTEST_SKIP() << "needs deutex and freedoom (scripts/setup-demo-deps installs them)";
    // A flat is 64 by 64 pixels of one byte, 4096 bytes, which is why flats here have that size
    // and why one case has sizes on both sides of it, such as 4095 and 4160. The order of the
    // lumps is their order in the directory, and many cases are about just that.
    struct addon_case {
        const char* what;
        // A name with a NUL inside needs its length given: std::string("NEWAA0\0Z", 8) keeps all
        // eight bytes, while the plain literal would end after the sixth.
        lump_list lumps;
        const char* id;
    } const cases[] = {
        {"sprites that replace, sprites that are new, flats and a lump",
         {{"DEMO1", data(1, 7)},
          {"SS_START", none},
          {"BON1A0", data(2)},
          {"BALMA0", data(3, 41)},
          {"BON1B0", data(4, 42)},
          {"BALMB0", data(5, 43)},
          {"SS_END", none},
          {"FF_START", none},
          {"FLOOR0_1", data(6, 4096)},
          {"BALMF1", data(7, 4096)},
          {"F_END", none}},
         "PWAD"},
        {"S_ markers, lower-case names, the flat section's parts",
         {{"s_start", none},
          {"bon1a0", data(8)},
          {"newsa0", data(9, 45)},
          {"s_end", none},
          {"f_start", none},
          {"F1_START", none},
          {"flat1", data(10, 4096)},
          {"F1_END", none},
          {"Flat2", data(11, 4096)},
          {"ff_end", none}},
         "PWAD"},
        {"the flat section's parts, the smallest: F1_END alone",
         {{"F_START", none}, {"ZFLAT1", data(12, 4096)}, {"F1_END", none}, {"F_END", none}},
         "PWAD"},
        {"the flat section's parts as the IWADs have them",
         {{"F_START", none},
          {"F1_START", none},
          {"FA", data(13, 4096)},
          {"F1_END", none},
          {"F2_START", none},
          {"FB", data(14, 4096)},
          {"F2_END", none},
          {"F3_START", none},
          {"FC", data(15, 4096)},
          {"F3_END", none},
          {"F_END", none}},
         "PWAD"},
        {"the parts' markers, and F_SKY1, outside the flat section",
         {{"F1_START", none},
          {"F_SKY1", data(16, 5)},
          {"FF_START", none},
          {"FA", data(17, 4096)},
          {"FF_END", none},
          {"F1_END", none}},
         "PWAD"},
        {"names given twice",
         {{"L1", data(12, 5)},    {"SS_START", none},     {"NEWAA0", data(13)},
          {"BON1A0", data(14)},   {"NEWBA0", data(15)},   {"NEWAA0", data(16)},
          {"BON1A0", data(17)},   {"SS_END", none},       {"L1", data(18, 6)},
          {"FF_START", none},     {"FA", data(19, 4096)}, {"FB", data(20, 4096)},
          {"FA", data(21, 4096)}, {"FC", data(22, 4096)}, {"FF_END", none},
          {"L2", data(23, 3)},    {"A", data(24, 20)},    {"B", data(25, 20)},
          {"A", data(26, 20)},    {"A", data(27, 20)}},
         "PWAD"},
        {"entries of the sections that are no sprites or flats",
         {{"SS_START", none},
          {"S1_START", none},
          {"TINY", data(24, 8)},
          {"SMALLA0", data(25, 9)},
          {"EMPTYA0", none},
          {"SS_END", none},
          {"FF_START", none},
          {"F4095", data(26, 4095)},
          {"F4096", data(27, 4096)},
          {"F4160", data(28, 4160)},
          {"F8192", data(29, 8192)},
          {"F16384", data(30, 16384)},
          {"F64", data(31, 64)},
          {"F_END", none}},
         "PWAD"},
        {"names with bytes after their NUL, and bytes no name may hold",
         {{"SS_START", none},
          {std::string("NEWAA0\0Z", 8), data(32)},
          {std::string("bOn1A0\0\0", 8), data(33)},
          {"L\xE9MP", data(34)},
          {"\x01\x1f\x7f\x80\xff", data(35)},
          {"SS_END", none},
          {"FF_START", none},
          {std::string("fx\0yy\0\0\0", 8), data(36, 4096)},
          {"F_END", none}},
         "PWAD"},
        {"sprites of new angles, that make the IWAD's obsolete",
         {{"SS_START", none},
          {"BON1A1", picture(1)},
          {"TROOA0", picture(2)},
          {"TROOB3", picture(3)},
          {"POSSC2C8", picture(4)},
          {"SS_END", none}},
         "PWAD"},
        {"no sections: sprite and flat names as lumps",
         {{"BON1A0", data(35)}, {"FLOOR0_1", data(36, 4096)}},
         "PWAD"},
        {"no sprites: pictures named as the IWAD's sprites take their place",
         {{"BON1A0", picture(5)}, {"ZZZZA0", picture(6)}, {"M_NEW", picture(7)}},
         "PWAD"},
        {"sprites before S_END with no start: the pictures",
         {{"BEFORE", data(37, 20)}, {"DEMO1", picture(8)}, {"NEWAA0", picture(9)}, {"S_END", none}},
         "PWAD"},
        {"flats before F_END with no start",
         {{"LUMP", data(38, 20)}, {"FA", data(39, 4096)}, {"FB", data(40, 4096)}, {"F_END", none}},
         "PWAD"},
        {"sprites alone", {{"SS_START", none}, {"BON1C0", data(37, 99)}, {"SS_END", none}}, "PWAD"},
        {"flats alone", {{"FF_START", none}, {"BALMF2", data(38, 4096)}, {"F_END", none}}, "PWAD"},
        {"empty sections",
         {{"SS_START", none}, {"SS_END", none}, {"FF_START", none}, {"F_END", none}},
         "PWAD"},
        {"two sprite sections: the second one's markers count",
         {{"SS_START", none},
          {"A", data(41)},
          {"SS_END", none},
          {"S_START", none},
          {"BON1A0", data(42)},
          {"S_END", none}},
         "PWAD"},
        {"sections that overlap",
         {{"SS_START", none},
          {"FF_START", none},
          {"BON1A0", data(43)},
          {"SS_END", none},
          {"FA", data(44, 4096)},
          {"FF_END", none}},
         "PWAD"},
        {"a flat section ending before it starts",
         {{"F_END", none}, {"A", data(45, 4096)}, {"F_START", none}},
         "PWAD"},
        {"an add-on carrying PNAMES and textures",
         {{"SS_START", none},
          {"BON1A0", data(46)},
          {"SS_END", none},
          {"PNAMES", with_header("\1\0\0\0", bytes{'W', 'A', 'L', 'L', 0, 0, 0, 0})},
          {"TEXTURE1", data(48)},
          {"TEXTURE2", data(49)}},
         "PWAD"},
        {"patches: in their section, named in the IWAD's PNAMES, named in the add-on's",
         {{"RW22_1", picture(10)},
          {"P_START", none},
          {"P1_START", none},
          {"WALL", data(50)},
          {"P1_END", none},
          {"P2_END", none},
          {"P_END", none}},
         "PWAD"},
        {"patches named in the add-on's own PNAMES",
         {{"PNAMES", with_header("\1\0\0\0", bytes{'F', 'O', 'O', 0, 0, 0, 0, 0})},
          {"RW22_1", picture(11)},
          {"FOO", picture(12)},
          {"PP_START", none},
          {"W2", data(51)},
          {"PP_END", none}},
         "PWAD"},
        {"a level, MAP01 with THINGS", {{"MAP01", none}, {"THINGS", data(52, 10)}}, "PWAD"},
        {"levels: whole, given twice, cut, and lumps that are none",
         {{"LINEDEFS", data(53, 10)},
          {"THINGS", data(54, 10)},
          {"MAP02", none},
          {"JUNK", data(55, 20)},
          {"LINEDEFS", data(56, 10)},
          {"E1M1", none},
          {"THINGS", data(57, 10)},
          {"E1M2", none},
          {"THINGS", data(58, 10)},
          {"E1M1", none},
          {"THINGS", data(59, 10)},
          {"LINEDEFS", data(60, 10)},
          {"SIDEDEFS", data(61, 10)},
          {"MAP03", none},
          {"THINGS", data(62, 10)},
          {"THINGS", data(63, 10)},
          {"MAP04", none},
          {"THINGS", data(64, 10)},
          {"BEHAVIOR", data(65, 10)},
          {"LINES", data(66, 10)},
          {"DEMO1", data(67, 10)}},
         "PWAD"},
        {"a level of all its lumps and one more",
         {{"MAP05", none},
          {"THINGS", data(68)},
          {"LINEDEFS", data(69)},
          {"SIDEDEFS", data(70)},
          {"VERTEXES", data(71)},
          {"SEGS", data(72)},
          {"SSECTORS", data(73)},
          {"NODES", data(74)},
          {"SECTORS", data(75)},
          {"REJECT", data(76)},
          {"BLOCKMAP", data(77)},
          {"BEHAVIOR", data(78)},
          {"Z", data(79)}},
         "PWAD"},
        {"music, sounds and graphics among the lumps",
         {{"D_RUNNIN", with_header("MUS\x1a", data(80))},
          {"D_MIDI", with_header("MThd", data(81))},
          {"DSPISTOL", data(82)},
          {"DPPISTOL", with_header("\0\0\1\0", data(83))},
          {"SOUND", with_header("\3\0\x11\x2b", data(84))},
          {"WIMAP0", data(85)},
          {"STBAR", data(86)},
          {"FONTA_S", data(87)},
          {"FONTA01", data(88)},
          {"RW22_2", with_header("MUS\x1a", picture(13))}},
         "PWAD"},
        {"an IWAD's id", {{"SS_START", none}, {"BON1D0", data(39)}, {"SS_END", none}}, "IWAD"},
    };
    for (const addon_case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case overwrites the add-on of the one before, which is fine because both builds
        // have finished with it by then.
        expect_as_deutex(freedoom2_wad, put("addon.wad", make_wad(c.lumps, c.id)));
    }
}

// IWADs of shapes Freedoom does not show, each with the same add-on.
TEST_F(SpriteMergeTest, BuildsWhatDeutexBuildsFromSmallIwads) {
    // Freedoom is not needed here, as the IWADs are made below.
    if (!have_deutex()) GTEST_SKIP() << "needs deutex (scripts/setup-demo-deps installs it)";
    // One add-on for all cases. BON1A0 is a sprite that several of the IWADs have, so it replaces
    // one there; NEWAA0 is in none of them, and FA is a flat that one of them has.
    const std::string addon = put("addon.wad", make_wad({{"SS_START", none},
                                                         {"BON1A0", data(1)},
                                                         {"NEWAA0", data(2)},
                                                         {"SS_END", none},
                                                         {"FF_START", none},
                                                         {"FA", data(3, 4096)},
                                                         {"F_END", none}}));
    struct iwad_case {
        const char* what;
        // Each list has a PNAMES, if only of four arbitrary bytes, because the merge refuses an
        // IWAD without one.
        lump_list lumps;
    } const cases[] = {
        {"the other lumps left out",
         {{"PLAYPAL", data(4, 768)},
          {"PNAMES", data(5, 4)},
          {"S_START", none},
          {"BON1A0", data(6)},
          {"BON1B0", data(7, 50)},
          {"S_END", none},
          {"F_START", none},
          {"FA", data(8, 4096)},
          {"F_END", none}}},
        {"lower-case markers and names",
         {{"pnames", data(5, 4)},
          {"s_start", none},
          {"zed", data(9)},
          {"bon1a0", data(10)},
          {"s_end", none}}},
        {"SS_ markers",
         {{"PNAMES", data(5, 4)}, {"SS_START", none}, {"ZED", data(9)}, {"SS_END", none}}},
        {"names given twice, small and empty entries",
         {{"PNAMES", data(5, 4)},
          {"S_START", none},
          {"BON1A0", data(11)},
          {"S1_START", none},
          {"TINY", data(12, 8)},
          {"BON1A0", data(13)},
          {"ZED", data(14)},
          {"ZED", data(15)},
          {"S_END", none}}},
        {"no sprite section", {{"PNAMES", data(5, 4)}, {"PLAYPAL", data(4, 768)}}},
        {"S_END with no start: the sprites before it",
         {{"PNAMES", data(5, 4)}, {"ZED", data(16)}, {"BON1A0", data(17, 9)}, {"S_END", none}}},
    };
    for (const iwad_case& c : cases) {
        SCOPED_TRACE(c.what);
        // The IWAD is written anew for each case, while the add-on made above stays the same.
        expect_as_deutex(put("iwad.wad", make_wad(c.lumps, "IWAD")), addon);
    }
}

// --- What the merge refuses ----------------------------------------------------

// Where DeuTex builds nothing, the merge builds nothing either, and says why.
TEST_F(SpriteMergeTest, RefusesWhereDeutexBuildsNothing) {
    if (!have_deutex() || !exists(freedoom2_wad))
        GTEST_SKIP() << "needs deutex and freedoom (scripts/setup-demo-deps installs them)";
    struct refused_case {
        const char* what;
        // The two PNAMES cases put a count before room for one name of 8 bytes. "\0\0\1\0" is
        // 65536, a count too large, and "\3\0\0\0" asks for three names, 24 bytes, where there are
        // 8.
        lump_list lumps;
        // A word that the merge's message must contain, so that a refusal for some other reason
        // does not pass.
        const char* saying;
    } const cases[] = {
        {"a TX_START section",
         {{"TX_START", none}, {"WALLX", picture(1)}, {"TX_END", none}},
         "TX_START"},
        {"a snea picture", {{"SNEAX", with_header("\1\2\0\0", bytes(6))}}, "snea"},
        {"a Strife script", {{"ENDSTRF", data(1, 20)}, {"SCRIPT01", data(2)}}, "script"},
        {"a level's marker at the end", {{"DEMO2", data(3, 20)}, {"MAP01", none}}, "level"},
        {"a PNAMES of a count too large",
         {{"PNAMES", with_header("\0\0\1\0", bytes(8))}},
         "PNAMES"},
        {"a PNAMES shorter than its count",
         {{"PNAMES", with_header("\3\0\0\0", bytes(8))}},
         "PNAMES"},
    };
    for (const refused_case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string addon = put("addon.wad", make_wad(c.lumps));
        std::string log;
        // First shows that DeuTex gives up on this add-on as well. Without it the case would say
        // nothing about the two agreeing.
        EXPECT_TRUE(deutex_build(freedoom2_wad, addon, &log).empty()) << log;
        // Starts with content, so that the check for an empty result shows that a refused merge
        // clears what the caller passed in.
        bytes built = {1, 2, 3};
        std::string error;
        EXPECT_FALSE(build_sprite_merge(freedoom2_wad, addon, &built, &error));
        EXPECT_TRUE(built.empty());
        // The fault lies in the add-on in each of these cases, so the message has to name that
        // file and not the IWAD.
        EXPECT_NE(error.find(addon), std::string::npos) << error;
        EXPECT_NE(error.find(c.saying), std::string::npos) << error;
    }
}

// Where what DeuTex builds is no whole sprite build, which a later run
// would not trust (and an engine takes amiss), the merge refuses it.
TEST_F(SpriteMergeTest, RefusesWhatALaterRunWouldNotTrust) {
    if (!have_deutex() || !exists(freedoom2_wad))
        GTEST_SKIP() << "needs deutex and freedoom (scripts/setup-demo-deps installs them)";
    struct refused_case {
        const char* what;
        lump_list lumps;
    } const cases[] = {
        // DeuTex sees no sprites, and copies S_START as a lump before the
        // IWAD's S_START: two starts and one end.
        {"S_START without S_END", {{"S_START", none}, {"BON1A0", data(1)}, {"NEWAA0", data(2)}}},
        // A second, empty sprite section in the lumps, before the real one:
        // it holds a lump of 4 bytes.
        {"a sprite section DeuTex copies as lumps, with a lump too small",
         {{"SS_START", none},
          {"A", data(3, 4)},
          {"SS_END", none},
          {"S_START", none},
          {"BON1A0", data(4)},
          {"S_END", none}}},
    };
    for (const refused_case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string addon = put("addon.wad", make_wad(c.lumps));
        std::string log;
        const bytes theirs = deutex_build(freedoom2_wad, addon, &log);
        // DeuTex does write a file for these add-ons, so here the refusal is the merge's alone.
        ASSERT_FALSE(theirs.empty()) << log;
        // The check that a later run makes must reject DeuTex's result. This ties the refusal
        // below to that check, and would show if the check began to accept such a file.
        EXPECT_EQ(check_as_built(theirs), wad_verdict_not_whole);
        bytes built = {1, 2, 3};
        std::string error;
        EXPECT_FALSE(build_sprite_merge(freedoom2_wad, addon, &built, &error));
        EXPECT_TRUE(built.empty());
        EXPECT_NE(error.find("no whole sprite build"), std::string::npos) << error;
    }
}

// Inputs that are no whole WADs, or that DeuTex does not read. Nothing is
// built, and the message names the file.
TEST_F(SpriteMergeTest, RefusesInputsItCannotRead) {
    // The smallest pair that the cases start from. Each case damages or replaces one of the two
    // and leaves the other whole, so the message can be tied to one file.
    const lump_list good_iwad = {
        {"PNAMES", data(1, 4)}, {"S_START", none}, {"BON1A0", data(2)}, {"S_END", none}};
    const lump_list good_addon = {{"SS_START", none}, {"BON1A0", data(3)}, {"SS_END", none}};
    bytes cut_addon = make_wad(good_addon);
    // One missing byte is enough for the file to be no whole WAD.
    cut_addon.resize(cut_addon.size() - 1);
    bytes cut_iwad = make_wad(good_iwad, "IWAD");
    // Sixteen bytes is the size of one directory entry.
    cut_iwad.resize(cut_iwad.size() - 16);
    struct refused_case {
        const char* what;
        bytes iwad;
        // One of the add-ons has 32768 lumps, one more than the 32,767 that its message names.
        bytes addon;
        const char* names;   // the file the message names: "iwad" or "addon"
        const char* saying;  // and a part of it
    } const cases[] = {
        {"an add-on cut short", make_wad(good_iwad, "IWAD"), cut_addon, "addon", "not a whole WAD"},
        {"an add-on that is no WAD", make_wad(good_iwad, "IWAD"), bytes{'h', 'e', 'l', 'l', 'o'},
         "addon", "not a whole WAD"},
        {"an add-on of no lumps", make_wad(good_iwad, "IWAD"), make_wad({}), "addon", "no lumps"},
        {"an add-on of more lumps than DeuTex counts", make_wad(good_iwad, "IWAD"),
         make_wad(lump_list(32768, {"X", none})), "addon", "32,767"},
        {"an IWAD without PNAMES",
         make_wad({{"S_START", none}, {"BON1A0", data(2)}, {"S_END", none}}, "IWAD"),
         make_wad(good_addon), "iwad", "PNAMES"},
        {"an IWAD cut short", cut_iwad, make_wad(good_addon), "iwad", "not a whole WAD"},
    };
    for (const refused_case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both files are written for each case, so nothing is left over from the case before.
        const std::string paths[2] = {put("iwad.wad", c.iwad), put("addon.wad", c.addon)};
        bytes built = {1, 2, 3};
        std::string error;
        EXPECT_FALSE(build_sprite_merge(paths[0], paths[1], &built, &error));
        EXPECT_TRUE(built.empty());
        // Picks the path of the file at fault. The two paths differ, so a message about the wrong
        // file fails.
        EXPECT_NE(error.find(std::string(c.names) == "iwad" ? paths[0] : paths[1]),
                  std::string::npos)
            << error;
        EXPECT_NE(error.find(c.saying), std::string::npos) << error;
    }
}

// An add-on with a sprite of almost 2 GB (a sparse file): the merge would
// not fit a WAD's 32-bit offsets, and is refused before anything is written.
TEST_F(SpriteMergeTest, RefusesAMergeLargerThanAWadCanBe) {
    const std::string iwad = put(
        "iwad.wad",
        make_wad({{"PNAMES", data(1, 4)}, {"S_START", none}, {"BON1A0", data(2)}, {"S_END", none}},
                 "IWAD"));
    // The directory comes straight after the 12-byte header and the sprite, at 0x7ffffffc. That is
    // still below the largest signed 32-bit number, 0x7fffffff, so the add-on's own offsets fit
    // and the merge, which adds to it, is what grows too large.
    const unsigned long huge = 0x7ffffff0UL, directory = 12 + huge;
    // A WAD of no lumps serves as the header; its count and its directory's offset are set by hand
    // below.
    bytes head = make_wad({});
    // Three entries of 16 bytes: offset at 0, size at 4, name at 8. The two markers keep offset
    // and size 0, and names shorter than eight characters keep their zero padding.
    bytes table(3 * 16, 0);
    put32(head, 4, 3);
    put32(head, 8, long(directory));
    // The second entry, at 16, is the sprite: its data starts at 12, right after the header, and
    // its size goes in at 20.
    put32(table, 16, 12);
    put32(table, 20, long(huge));
    std::memcpy(&table[8], "SS_START", 8);
    std::memcpy(&table[24], "BIGA0", 5);
    std::memcpy(&table[40], "SS_END", 6);
    const std::string addon = dir_ + "/addon.wad";
    int fd = open(addon.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, head.data(), 12, 0), 12);
    // Only the header and the directory are written. The space between them is a hole that reads
    // as zeros and takes up almost no room on the disk.
    ASSERT_EQ(pwrite(fd, table.data(), table.size(), directory), ssize_t(table.size()));
    close(fd);
    bool wrote = false;
    std::string error;
    // The callback sets the flag on its first call and reports success, so the flag shows whether
    // anything at all was written before the refusal.
    EXPECT_FALSE(write_sprite_merge(
        iwad, addon,
        [](void* out, const unsigned char*, size_t) { return *static_cast<bool*>(out) = true; },
        &wrote, &error));
    EXPECT_FALSE(wrote);
    EXPECT_NE(error.find("larger than a WAD can be"), std::string::npos) << error;
}

TEST_F(SpriteMergeTest, SaysWhichFileIsMissingOrCannotBeWritten) {
    bytes built;
    std::string error;
    // Neither file exists, and the message has to name the IWAD.
    EXPECT_FALSE(build_sprite_merge(dir_ + "/nothing.wad", dir_ + "/addon.wad", &built, &error));
    EXPECT_NE(error.find(dir_ + "/nothing.wad"), std::string::npos) << error;

    const std::string iwad = put(
        "iwad.wad",
        make_wad({{"PNAMES", data(1, 4)}, {"S_START", none}, {"BON1A0", data(2)}, {"S_END", none}},
                 "IWAD"));
    // An add-on of a single lump without sections is enough for a merge that succeeds, so the
    // failures below come from the writing.
    const std::string addon = put("addon.wad", make_wad({{"LUMP", data(3)}}));
    EXPECT_FALSE(save_sprite_merge(iwad, addon, dir_ + "/no/such/directory.wad", &error));
    EXPECT_NE(error.find(dir_ + "/no/such/directory.wad"), std::string::npos) << error;
    // A callback that returns false stands for a failed write. It uses no context, so null is
    // passed for that.
    EXPECT_FALSE(write_sprite_merge(
        iwad, addon, [](void*, const unsigned char*, size_t) { return false; }, nullptr, &error));
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    // The same inputs now go to a path that can be written. This shows that the failures above
    // came from the output and not from the files.
    ASSERT_TRUE(save_sprite_merge(iwad, addon, dir_ + "/out.wad", &error)) << error;
    ASSERT_TRUE(build_sprite_merge(iwad, addon, &built, &error)) << error;
    // The saved file must equal the merge in memory. The comparison is inside EXPECT_TRUE so that
    // a failure prints the note and not both files.
    EXPECT_TRUE(read_file(dir_ + "/out.wad") == built) << "the file and the merge in memory";
}

}  // namespace
