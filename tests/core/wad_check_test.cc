// The whole-WAD check and the sprite-build check, on WADs built in memory
// and then broken one way at a time.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "wad/wad_check.h"
#include "wad_fixture.h"

namespace {

using bytes = std::vector<unsigned char>;

void put32(bytes& wad, size_t at, long long value) {
    for (int i = 0; i < 4; ++i) wad[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

// A PWAD with a marker and LUMPS lumps of 5 bytes each, the directory after
// the data, as the tools write it.
bytes make_wad(int lumps) {
    bytes wad(12);
    std::memcpy(wad.data(), "PWAD", 4);
    std::vector<std::pair<long long, long long>> entries{{0, 0}};
    for (int i = 0; i < lumps; ++i) {
        entries.emplace_back(static_cast<long long>(wad.size()), 5);
        for (int b = 0; b < 5; ++b) wad.push_back(static_cast<unsigned char>(i + b));
    }
    put32(wad, 4, static_cast<long long>(entries.size()));
    put32(wad, 8, static_cast<long long>(wad.size()));
    for (const auto& entry : entries) {
        size_t at = wad.size();
        wad.resize(at + 16);
        put32(wad, at, entry.first);
        put32(wad, at + 4, entry.second);
        std::memcpy(&wad[at + 8], "LUMP", 4);
    }
    return wad;
}

using memory_file = harness::memory_wad_file;
constexpr auto read_memory = harness::read_memory_wad;

// The check with a buffer of this many bytes; the DOS host's 512 by
// default, so that a long directory is read in several pieces.
wad_verdict check_with(memory_file& file, unsigned long long size, unsigned buffer_size = 512) {
    std::vector<unsigned char> buffer(buffer_size);
    return check_whole_wad(size, read_memory, &file, buffer.data(), buffer_size);
}

wad_verdict check(const bytes& wad, unsigned long long size_told = ~0ULL) {
    memory_file file{&wad};
    return check_with(file, size_told == ~0ULL ? wad.size() : size_told);
}

size_t directory_of(const bytes& wad) {
    return static_cast<size_t>(wad[8] | wad[9] << 8 | wad[10] << 16 | wad[11] << 24);
}

TEST(WadCheck, JudgesEachWayAWadCanBeBroken) {
    struct broken_case {
        const char* what;
        void (*damage)(bytes&);
        wad_verdict expected;
    } const cases[] = {
        {"whole", [](bytes&) {}, wad_verdict_whole},
        {"an IWAD", [](bytes& w) { w[0] = 'I'; }, wad_verdict_whole},
        {"empty", [](bytes& w) { w.clear(); }, wad_verdict_not_whole},
        {"four bytes", [](bytes& w) { w.resize(4); }, wad_verdict_not_whole},
        {"eleven bytes", [](bytes& w) { w.resize(11); }, wad_verdict_not_whole},
        {"another id", [](bytes& w) { std::memcpy(w.data(), "ZWAD", 4); }, wad_verdict_not_whole},
        {"lower-case id", [](bytes& w) { std::memcpy(w.data(), "pwad", 4); },
         wad_verdict_not_whole},
        {"negative count", [](bytes& w) { put32(w, 4, -1); }, wad_verdict_not_whole},
        {"negative directory", [](bytes& w) { put32(w, 8, -16); }, wad_verdict_not_whole},
        {"directory past the end", [](bytes& w) { put32(w, 8, static_cast<long long>(w.size())); },
         wad_verdict_not_whole},
        {"count past the end", [](bytes& w) { put32(w, 4, 0x7fffffff); }, wad_verdict_not_whole},
        {"cut in the directory", [](bytes& w) { w.resize(w.size() - 1); }, wad_verdict_not_whole},
        {"lump past the end",
         [](bytes& w) { put32(w, directory_of(w) + 16 + 4, static_cast<long long>(w.size())); },
         wad_verdict_not_whole},
        {"negative lump size", [](bytes& w) { put32(w, directory_of(w) + 16 + 4, -5); },
         wad_verdict_not_whole},
        {"negative lump offset", [](bytes& w) { put32(w, directory_of(w) + 16, -5); },
         wad_verdict_not_whole},
        {"lump offset and size that overflow 32 bits",
         [](bytes& w) {
             put32(w, directory_of(w) + 16, 0x7fffffff);
             put32(w, directory_of(w) + 20, 0x7fffffff);
         },
         wad_verdict_not_whole},
        {"marker pointing anywhere", [](bytes& w) { put32(w, directory_of(w), 0x7fffffff); },
         wad_verdict_whole},
        {"no lumps at all",
         [](bytes& w) {
             w.resize(12);
             put32(w, 4, 0);
             put32(w, 8, 12);
         },
         wad_verdict_whole},
    };
    for (const broken_case& c : cases) {
        bytes wad = make_wad(3);
        c.damage(wad);
        EXPECT_EQ(check(wad), c.expected) << c.what;
    }
}

TEST(WadCheck, ALumpInTheLastPieceOfALongDirectoryCounts) {
    // The directory is read in pieces; a fault in the last entry of a long
    // one, past the first piece, is found too.
    bytes wad = make_wad(100);
    EXPECT_EQ(check(wad), wad_verdict_whole);
    put32(wad, wad.size() - 16 + 4, 1000000);
    EXPECT_EQ(check(wad), wad_verdict_not_whole);
}

TEST(WadCheck, ReadsTheHeaderAndTheDirectoryButNoLumpData) {
    bytes wad = make_wad(100);
    memory_file file{&wad};
    ASSERT_EQ(check_with(file, wad.size()), wad_verdict_whole);
    EXPECT_EQ(file.bytes_read, 12 + 101 * 16);
    EXPECT_EQ(file.reads, 1 + 4) << "101 entries in pieces of 32";
}

TEST(WadCheck, AFailedReadIsNoVerdictOnTheFile) {
    bytes wad = make_wad(100);
    for (int failing : {0, 1, 3}) {
        memory_file file{&wad};
        file.fail_at_read = failing;
        EXPECT_EQ(check_with(file, wad.size()), wad_verdict_unreadable)
            << failing;
    }
}

TEST(WadCheck, AnyBufferOfAtLeastOneEntryGivesTheSameVerdict) {
    bytes wad = make_wad(100);
    bytes broken = wad;
    put32(broken, broken.size() - 16 + 4, 1000000);
    for (unsigned size : {16u, 17u, 31u, 512u, 100000u}) {
        memory_file whole{&wad}, not_whole{&broken};
        EXPECT_EQ(check_with(whole, wad.size(), size), wad_verdict_whole) << size;
        EXPECT_EQ(check_with(not_whole, broken.size(), size), wad_verdict_not_whole) << size;
    }
    memory_file file{&wad};
    EXPECT_EQ(check_with(file, wad.size(), 15), wad_verdict_unreadable) << "too small to judge";
}

TEST(WadCheck, TheSizeTheHostGivesIsTheBound) {
    // A file that grew or shrank since its size was read is judged by the
    // size given: what the game will find when it opens the file.
    bytes wad = make_wad(3);
    EXPECT_EQ(check(wad, wad.size() - 1), wad_verdict_not_whole);
}

// --- The sprite-build check -------------------------------------------------

using lumps = std::vector<std::pair<std::string, std::string>>;

bytes as_bytes(const std::string& text) { return bytes(text.begin(), text.end()); }

wad_verdict check_build(const bytes& wad, unsigned long long size_told = ~0ULL,
                        int* reads = nullptr) {
    memory_file file{&wad};
    std::vector<unsigned char> buffer(512);
    const wad_verdict verdict = check_built_wad(size_told == ~0ULL ? wad.size() : size_told,
                                                read_memory, &file, buffer.data(), 512);
    if (reads) *reads = file.reads;
    return verdict;
}

TEST(BuiltWadCheck, TrustsOnlyWhatASpriteBuildCanBe) {
    const std::string none, sprite(20, 's'), flat(4096, 'f');
    struct build_case {
        const char* what;
        const char* id;
        lumps directory;
        wad_verdict expected;
    } const cases[] = {
        {"a build", "PWAD",
         {{"DEMO1", "x"}, {"S_START", none}, {"TROOA1", sprite}, {"S_END", none}, {"F_START", none},
          {"F1_START", none}, {"FLAT1", flat}, {"F1_END", none}, {"F_END", none}},
         wad_verdict_whole},
        {"one lump and no sections", "PWAD", {{"DEMO1", "x"}}, wad_verdict_whole},
        {"SS_START with S_END, FF_START with F_END", "PWAD",
         {{"SS_START", none}, {"TROOA1", sprite}, {"S_END", none}, {"FF_START", none},
          {"FLAT1", flat}, {"F_END", none}},
         wad_verdict_whole},
        {"markers in lower case", "PWAD",
         {{"ss_start", none}, {"TROOA1", sprite}, {"ss_end", none}}, wad_verdict_whole},
        {"two sprite sections, one after the other", "PWAD",
         {{"SS_START", none}, {"A", sprite}, {"SS_END", none}, {"S_START", none}, {"B", sprite},
          {"S_END", none}},
         wad_verdict_whole},
        {"flats of every flat's size, and F_SKY1 of any", "PWAD",
         {{"F_START", none}, {"A", flat}, {"B", std::string(4160, 'f')},
          {"C", std::string(8192, 'f')}, {"F_SKY1", "sky"}, {"F_END", none}},
         wad_verdict_whole},
        {"an IWAD", "IWAD", {{"S_START", none}, {"TROOA1", sprite}, {"S_END", none}},
         wad_verdict_not_whole},
        {"a PWAD of no lumps", "PWAD", {}, wad_verdict_not_whole},
        {"S_START without S_END", "PWAD", {{"S_START", none}, {"TROOA1", sprite}},
         wad_verdict_not_whole},
        {"S_END before S_START", "PWAD",
         {{"S_END", none}, {"TROOA1", sprite}, {"S_START", none}}, wad_verdict_not_whole},
        {"a stray S_START before the section", "PWAD",
         {{"S_START", none}, {"S_START", none}, {"TROOA1", sprite}, {"S_END", none}},
         wad_verdict_not_whole},
        {"F_START without F_END", "PWAD", {{"F_START", none}, {"FLAT1", flat}},
         wad_verdict_not_whole},
        {"FF_END alone", "PWAD", {{"DEMO1", "x"}, {"FF_END", none}}, wad_verdict_not_whole},
        {"a sprite cut to 4 bytes", "PWAD",
         {{"S_START", none}, {"TROOA1", sprite}, {"TROOA2", "abcd"}, {"S_END", none}},
         wad_verdict_not_whole},
        {"a sprite of a picture's header alone", "PWAD",
         {{"S_START", none}, {"TROOA1", std::string(8, 's')}, {"S_END", none}},
         wad_verdict_not_whole},
        {"an empty entry among the sprites", "PWAD",
         {{"S_START", none}, {"S1_START", none}, {"TROOA1", sprite}, {"S_END", none}},
         wad_verdict_not_whole},
        {"a flat cut to 4 bytes", "PWAD", {{"F_START", none}, {"FLAT1", "abcd"}, {"F_END", none}},
         wad_verdict_not_whole},
        {"a flat one byte short", "PWAD",
         {{"F_START", none}, {"FLAT1", std::string(4095, 'f')}, {"F_END", none}},
         wad_verdict_not_whole},
        {"small lumps outside the sections", "PWAD",
         {{"A", "abcd"}, {"S_START", none}, {"TROOA1", sprite}, {"S_END", none}, {"B", ""}},
         wad_verdict_whole},
    };
    for (const build_case& c : cases)
        EXPECT_EQ(check_build(as_bytes(harness::make_wad(c.id, c.directory))), c.expected)
            << c.what;
}

TEST(BuiltWadCheck, ALumpOffsetFrom2GiBOnIsBelowZeroWhateverTheFileSize) {
    // The engines read a lump's offset signed. In a file of more than 2 GiB
    // (a sparse one, say) an offset from 2^31 on lies inside the file, but
    // to them it is below zero: neither check trusts it. Just below 2^31
    // it is an offset like any other.
    const unsigned long long told = 0x80000000ULL + 64;
    const struct {
        long long offset;
        wad_verdict expected;
    } cases[] = {{0x80000000LL, wad_verdict_not_whole},
                 {0x80000010LL, wad_verdict_not_whole},
                 {0x7ffffff0LL, wad_verdict_whole}};
    for (const auto& c : cases) {
        bytes wad = make_wad(3);
        put32(wad, directory_of(wad) + 16 + 16, c.offset);
        EXPECT_EQ(check(wad, told), c.expected) << std::hex << c.offset;
        EXPECT_EQ(check_build(wad, told), c.expected) << std::hex << c.offset;
    }
}

TEST(BuiltWadCheck, IsNoMoreThanTheWholeWadCheck) {
    // A build must first be a whole WAD: cut in its directory or its data,
    // it is not one.
    const std::string none, sprite(20, 's');
    const bytes wad =
        as_bytes(harness::make_wad("PWAD", {{"S_START", none}, {"A", sprite}, {"S_END", none}}));
    ASSERT_EQ(check_build(wad), wad_verdict_whole);
    EXPECT_EQ(check_build(wad, wad.size() - 1), wad_verdict_not_whole);
    bytes cut_data = wad;
    put32(cut_data, directory_of(cut_data) + 16 + 4, 1000);
    EXPECT_EQ(check_build(cut_data), wad_verdict_not_whole);
}

TEST(BuiltWadCheck, ASectionOverManyPiecesOfTheDirectoryIsJudgedWhole) {
    // The directory is read 32 entries at a time: the sprite section opened
    // in the first piece is closed in the fourth, and a sprite cut short
    // in the last piece is found there.
    const std::string none;
    lumps directory = {{"S_START", none}};
    for (int i = 0; i < 100; ++i) directory.push_back({"SPR" + std::to_string(i), std::string(9, 's')});
    directory.push_back({"S_END", none});
    EXPECT_EQ(check_build(as_bytes(harness::make_wad("PWAD", directory))), wad_verdict_whole);
    directory[99].second = "cut";
    EXPECT_EQ(check_build(as_bytes(harness::make_wad("PWAD", directory))), wad_verdict_not_whole);
    directory.pop_back();
    directory[99].second = std::string(9, 's');
    EXPECT_EQ(check_build(as_bytes(harness::make_wad("PWAD", directory))), wad_verdict_not_whole)
        << "the section is never closed";
}

TEST(BuiltWadCheck, ACountNoMergeMakesIsRefusedFromTheHeaderAlone) {
    // 2^31-1 empty entries in a sparse file of 32 GiB: the directory would
    // take some 2^31 / 32 reads; the header alone says no.
    bytes header(12);
    std::memcpy(header.data(), "PWAD", 4);
    put32(header, 4, 0x7fffffff);
    put32(header, 8, 12);
    int reads = 0;
    EXPECT_EQ(check_build(header, 12 + 0x7fffffffULL * 16, &reads), wad_verdict_not_whole);
    EXPECT_EQ(reads, 1);

    // Up to the ceiling a build is taken; one more lump, and it is not.
    lumps at_ceiling(wad_lump_ceiling, {"LUMP", ""});
    EXPECT_EQ(check_build(as_bytes(harness::make_wad("PWAD", at_ceiling))), wad_verdict_whole);
    at_ceiling.push_back({"LUMP", ""});
    EXPECT_EQ(check_build(as_bytes(harness::make_wad("PWAD", at_ceiling))), wad_verdict_not_whole);
}

}  // namespace
