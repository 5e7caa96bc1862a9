// The whole-WAD check, on WADs built in memory and then broken one way at a
// time.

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

}  // namespace
