// Reading and writing WADs, on small WADs in memory.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "wad/wad_read.h"
#include "wad/wad_write.h"
#include "wad_fixture.h"

namespace {

using bytes = std::vector<unsigned char>;

// Reads 4 bytes, low byte first. The top byte is widened before its shift, since as an int a value
// of 0x80 or more would shift into the sign bit and spoil the upper half of a 64-bit result.
unsigned long field(const bytes& wad, size_t at) {
    return wad[at] | wad[at + 1] << 8 | wad[at + 2] << 16 | static_cast<unsigned long>(wad[at + 3]) << 24;
}

// Stores the low 32 bits of VALUE in the byte order field() reads back. Nothing checks the range,
// so at + 4 must not pass the end of WAD.
void put32(bytes& wad, size_t at, unsigned long value) {
    for (int i = 0; i < 4; ++i) wad[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

// An entry of a hand-made WAD: where its data lies, and its 8 name bytes.
struct raw_entry {
    unsigned long offset, size;
    const char* name;  // copied up to 8 bytes, NULs included
    // Given apart from the name because a name may hold a NUL: for "AB\0CD" strlen would stop at 2
    // and the bytes after the NUL would not reach the WAD. More than 8 would run over the next
    // entry.
    size_t name_length;
};

// A WAD of SIZE bytes (filled with the byte's offset), its directory at
// DIRECTORY holding ENTRIES.
bytes hand_made(const char* id, size_t size, unsigned long directory,
                const std::vector<raw_entry>& entries) {
    // SIZE must cover the 12 header bytes and directory + 16 * entries.size(), as the writes below
    // are unchecked. The entries' own offsets and sizes are stored as given, even past the end,
    // which is how the tests make broken WADs.
    bytes wad(size);
    // As 7 is odd, the values repeat only every 256 bytes, so two offsets closer than that hold
    // different bytes.
    for (size_t i = 0; i < size; ++i) wad[i] = static_cast<unsigned char>(i * 7);
    std::memcpy(wad.data(), id, 4);
    put32(wad, 4, entries.size());
    put32(wad, 8, directory);
    for (size_t i = 0; i < entries.size(); ++i) {
        const size_t at = directory + 16 * i;
        put32(wad, at, entries[i].offset);
        put32(wad, at + 4, entries[i].size);
        // Clears the fill first, so that a name shorter than 8 bytes is followed by NULs and not
        // by leftover pattern bytes.
        std::memset(&wad[at + 8], 0, 8);
        std::memcpy(&wad[at + 8], entries[i].name, entries[i].name_length);
    }
    return wad;
}

using memory_file = harness::memory_wad_file;
constexpr auto read_memory = harness::read_memory_wad;

// The input keeps a pointer to FILE, which must outlive it; changes made to FILE later, such as to
// its read count, still take effect. The size is taken now, so the WAD must have its final length
// already.
wad_input memory_input(memory_file* file) {
    wad_input input;
    input.read = read_memory;
    input.file = file;
    input.size = file->wad->size();
    input.name = "test.wad";
    return input;
}

TEST(WadRead, ReadsTheDirectoryAsStored) {
    struct read_case {
        const char* what;
        bytes wad;
        bool iwad;
        std::vector<wad_entry> expected;
    } const cases[] = {
        {"no lumps", hand_made("PWAD", 12, 12, {}), false, {}},
        {"an IWAD", hand_made("IWAD", 36, 20, {{12, 8, "PLAYPAL", 7}}), true, {{"PLAYPAL", 12, 8}}},
        {"a marker and a lump",
         hand_made("PWAD", 64, 32, {{32, 0, "S_START", 7}, {12, 20, "BON1A0", 6}}), false,
         {{"S_START", 32, 0}, {"BON1A0", 12, 20}}},
        {"a name of eight bytes", hand_made("PWAD", 28, 12, {{0, 0, "ABCDEFGH", 8}}), false,
         {{"ABCDEFGH", 0, 0}}},
        {"a name ends at its first NUL", hand_made("PWAD", 28, 12, {{0, 0, "AB\0CD", 5}}), false,
         {{"AB", 0, 0}}},
        {"case is kept", hand_made("PWAD", 28, 12, {{0, 0, "bon1a0", 6}}), false,
         {{"bon1a0", 0, 0}}},
        {"lumps that share data",
         hand_made("PWAD", 60, 28, {{12, 16, "ONE", 3}, {12, 16, "TWO", 3}}), false,
         {{"ONE", 12, 16}, {"TWO", 12, 16}}},
    };
    for (const read_case& c : cases) {
        SCOPED_TRACE(c.what);
        memory_file file{&c.wad};
        wad_directory directory;
        std::string error;
        // Asserted, as the checks below mean nothing without a directory; the entry count is
        // asserted too, because the loop indexes by the expected entries.
        ASSERT_TRUE(read_wad_directory(memory_input(&file), &directory, &error)) << error;
        EXPECT_EQ(directory.iwad, c.iwad);
        ASSERT_EQ(directory.entries.size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(directory.entries[i].name, c.expected[i].name);
            EXPECT_EQ(directory.entries[i].offset, c.expected[i].offset);
            EXPECT_EQ(directory.entries[i].size, c.expected[i].size);
        }
    }
}

TEST(WadRead, RefusesWhatIsNoWholeWadNamingIt) {
    struct refused_case {
        const char* what;
        bytes wad;
        // The number of the read that fails, counted from 0: the header is read 0 and the
        // directory read 1. With -1 each read succeeds, and the refusal comes from the contents.
        int fail_at_read;
        const char* error;
    } const cases[] = {
        {"cut short in its directory", [] {
             bytes w = hand_made("PWAD", 44, 12, {{0, 0, "A", 1}, {0, 0, "B", 1}});
             // Cut after building, since hand_made needs room for the full directory: two entries
             // from 12 end at 44, so at 40 the last one lacks 4 bytes. The lump past the end in
             // the next case is off by one: 20 + 9 = 29 in a WAD of 28 bytes.
             w.resize(40);
             return w;
         }(), -1, "test.wad is not a whole WAD file"},
        {"a lump past the end", hand_made("PWAD", 28, 12, {{20, 9, "A", 1}}), -1,
         "test.wad is not a whole WAD file"},
        {"no WAD id", hand_made("ZWAD", 12, 12, {}), -1, "test.wad is not a whole WAD file"},
        {"its header unreadable", hand_made("PWAD", 28, 12, {{0, 0, "A", 1}}), 0,
         "cannot read test.wad"},
        {"its directory unreadable", hand_made("PWAD", 28, 12, {{0, 0, "A", 1}}), 1,
         "cannot read test.wad"},
    };
    for (const refused_case& c : cases) {
        SCOPED_TRACE(c.what);
        memory_file file{&c.wad};
        file.fail_at_read = c.fail_at_read;
        wad_directory directory;
        std::string error;
        EXPECT_FALSE(read_wad_directory(memory_input(&file), &directory, &error));
        EXPECT_EQ(error, c.error);
    }
}

TEST(WadRead, ReadsLumpsIntoPlaceTogetherWhereTheyLieAlike) {
    // The WAD's bytes are a function of their offset (hand_made), so any
    // byte read from the wrong place shows.
    const bytes wad = hand_made("PWAD", 4096, 4096 - 16, {{0, 0, "A", 1}});
    memory_file file{&wad};
    const wad_input input = memory_input(&file);
    struct piece {
        unsigned long offset, size;
        size_t to;  // in the destination
    };
    struct copy_case {
        const char* what;
        std::vector<piece> pieces;
        // How many reads the pieces should take. Neighbours share one when the gap between them is
        // under 4 bytes and the same on both sides: 100 + 10 to 112 is 2 in the WAD, and 10 to 12
        // is 2 at the destination. An empty lump costs no read but still parts its neighbours.
        int reads;
    } const cases[] = {
        {"one lump", {{100, 10, 0}}, 1},
        {"padded alike: one read", {{100, 10, 0}, {112, 5, 12}, {120, 4, 20}}, 1},
        {"side by side alike: one read", {{100, 4, 0}, {104, 4, 4}}, 1},
        {"a gap of 4 bytes is no padding", {{100, 4, 0}, {108, 4, 8}}, 2},
        {"spaced otherwise at the destination", {{100, 10, 0}, {112, 5, 16}}, 2},
        {"spaced otherwise in the WAD", {{100, 10, 0}, {116, 5, 12}}, 2},
        {"backwards in the WAD", {{112, 10, 0}, {100, 5, 12}}, 2},
        {"the same data twice", {{100, 10, 0}, {100, 10, 12}}, 2},
        {"an empty lump between", {{100, 10, 0}, {0, 0, 12}, {112, 5, 12}}, 2},
    };
    for (const copy_case& c : cases) {
        SCOPED_TRACE(c.what);
        // 0xEE is a value the fill does not have at offsets 100 to 123, where the pieces lie, so a
        // byte left unread shows.
        bytes destination(64, 0xEE);
        std::vector<lump_copy> copies;
        for (const piece& p : c.pieces) copies.push_back({p.offset, p.size, destination.data() + p.to});
        // One file serves all the cases, so the count starts afresh for each.
        file.reads = 0;
        std::string error;
        ASSERT_TRUE(read_wad_lumps(input, copies, &error)) << error;
        EXPECT_EQ(file.reads, c.reads);
        // Compares just the pieces' own bytes. What lies between them is left open, as a joined
        // read may carry the WAD's padding along.
        for (const piece& p : c.pieces)
            EXPECT_EQ(bytes(destination.begin() + p.to, destination.begin() + p.to + p.size),
                      bytes(wad.begin() + p.offset, wad.begin() + p.offset + p.size))
                << "the lump at " << p.offset;
    }

    // The last case left the count at 2; from 0 again, the next read is the one fail_at_read
    // names.
    file.reads = 0;
    file.fail_at_read = 0;
    bytes destination(16);
    std::string error;
    EXPECT_FALSE(read_wad_lumps(input, {{100, 10, destination.data()}}, &error));
    EXPECT_EQ(error, "cannot read test.wad");
}

// Letters alone change. The digits matter here: folding case by clearing bit 0x20 of every byte
// would turn '1' (0x31) into 0x11.
TEST(WadRead, NameKeysIgnoreCase) {
    EXPECT_EQ(lump_name_key("bOn1a0"), "BON1A0");
    EXPECT_EQ(lump_name_key("VILE[1"), "VILE[1");
    EXPECT_EQ(lump_name_key("f_end"), "F_END");
}

// One lump as the engines find it (the DOOM2 adapter's demo): by a name
// of any case, the last one of that name, from a whole WAD only.
TEST(WadRead, ReadsOneLumpAsTheEnginesFindIt) {
    // Offset 12 holds bytes 84, 91, 98 ... (the offset times 7).
    const auto data_at = [](size_t offset, size_t size) {
        // Works out the fill of hand_made anew, so the expected data does not come from the WAD
        // under test.
        std::string data;
        for (size_t i = offset; i < offset + size; ++i) data += static_cast<char>(i * 7);
        return data;
    };
    struct lump_case {
        const char* what;
        bytes wad;
        const char* name;
        bool found;
        std::string expected;  // the data, or the error
    } const cases[] = {
        {"by its name", hand_made("IWAD", 48, 16, {{12, 4, "DEMO1", 5}}), "DEMO1", true,
         data_at(12, 4)},
        {"stored in lower case", hand_made("IWAD", 48, 16, {{12, 4, "demo1", 5}}), "DEMO1", true,
         data_at(12, 4)},
        {"asked for in lower case", hand_made("IWAD", 48, 16, {{12, 4, "DEMO1", 5}}), "demo1",
         true, data_at(12, 4)},
        {"the last of that name",
         hand_made("IWAD", 64, 16, {{12, 2, "DEMO1", 5}, {14, 2, "DEMO1", 5}}), "DEMO1", true,
         data_at(14, 2)},
        {"an empty lump", hand_made("IWAD", 32, 16, {{0, 0, "DEMO1", 5}}), "DEMO1", true, ""},
        {"no lump of that name",
         hand_made("IWAD", 48, 16, {{12, 4, "DEMO2", 5}}), "DEMO1", false,
         "test.wad has no DEMO1 lump"},
        {"a longer name is no match", hand_made("IWAD", 48, 16, {{12, 4, "DEMO1", 5}}),
         "DEMO1X", false, "test.wad has no DEMO1X lump"},
        {"another lump cut short: no whole WAD",
         hand_made("IWAD", 48, 16, {{12, 4, "DEMO1", 5}, {40, 9, "MAP01", 5}}), "DEMO1", false,
         "test.wad is not a whole WAD file"},
    };
    for (const lump_case& c : cases) {
        SCOPED_TRACE(c.what);
        memory_file file{&c.wad};
        // Starts with old contents so that the empty lump's case proves the string is replaced:
        // "old" left in place would fail against "".
        std::string data = "old", error;
        const bool found = read_wad_lump(memory_input(&file), c.name, &data, &error);
        EXPECT_EQ(found, c.found);
        // One expected string serves both outcomes. In the last case DEMO1 itself is intact, but
        // MAP01 ends at 40 + 9 = 49 in 48 bytes, so the error is expected.
        EXPECT_EQ(found ? data : error, c.expected);
    }
}

// Data is padded to a multiple of 4 with the first bytes of 00 24 06, as many as needed. Nine
// bytes at 12 take 3 more, so the next lump starts at 24. A marker after the last data gets the
// offset where the directory begins.
TEST(WadWrite, LaysOutThePwadAsDeutexDoes) {
    const unsigned char data[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    struct layout_case {
        const char* what;
        std::vector<pwad_lump> lumps;
        std::vector<unsigned long> offsets;  // of each lump, in the directory
        bytes data_area;                     // from offset 12 to the directory
    } const cases[] = {
        {"no lumps", {}, {}, {}},
        {"a lump of four bytes needs no padding", {{"A", data, 4}}, {12}, {1, 2, 3, 4}},
        {"three bytes of padding", {{"A", data, 1}}, {12}, {1, 0x00, 0x24, 0x06}},
        {"two bytes of padding", {{"A", data, 2}}, {12}, {1, 2, 0x00, 0x24}},
        {"one byte of padding", {{"A", data, 3}}, {12}, {1, 2, 3, 0x00}},
        {"markers take the next data's offset",
         {{"S_START", nullptr, 0}, {"A", data, 5}, {"S_END", nullptr, 0}, {"F_END", nullptr, 0}},
         {12, 12, 20, 20},
         {1, 2, 3, 4, 5, 0x00, 0x24, 0x06}},
        {"data one after another",
         {{"A", data, 9}, {"B", data + 1, 2}},
         {12, 24},
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 0x00, 0x24, 0x06, 2, 3, 0x00, 0x24}},
    };
    for (const layout_case& c : cases) {
        SCOPED_TRACE(c.what);
        const bytes wad = write_pwad(c.lumps);
        ASSERT_GE(wad.size(), 12u);
        EXPECT_EQ(std::string(wad.begin(), wad.begin() + 4), "PWAD");
        EXPECT_EQ(field(wad, 4), c.lumps.size());
        const unsigned long directory = field(wad, 8);
        EXPECT_EQ(directory, 12 + c.data_area.size());
        // The directory must end the WAD exactly; asserted, so that the ranges and fields read
        // below stay inside it.
        ASSERT_EQ(wad.size(), directory + 16 * c.lumps.size());
        EXPECT_EQ(bytes(wad.begin() + 12, wad.begin() + directory), c.data_area);
        for (size_t i = 0; i < c.lumps.size(); ++i) {
            const size_t at = directory + 16 * i;
            EXPECT_EQ(field(wad, at), c.offsets[i]);
            // The size stored is that of the data without its padding: 1 for a lump that fills 4
            // bytes.
            EXPECT_EQ(field(wad, at + 4), c.lumps[i].size);
        }
    }
}

// Neither lump has data, so the directory starts right at 12, its second entry at 28, and each
// name 8 bytes into its entry. A name of 8 bytes fills its field with no NUL after it.
TEST(WadWrite, StoresNamesNulPadded) {
    const std::vector<pwad_lump> lumps = {{"A", nullptr, 0}, {"ABCDEFGH", nullptr, 0}};
    const bytes wad = write_pwad(lumps);
    EXPECT_EQ(bytes(wad.begin() + 12 + 8, wad.begin() + 12 + 16), (bytes{'A', 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(std::string(wad.begin() + 28 + 8, wad.begin() + 28 + 16), "ABCDEFGH");
}

TEST(WadWrite, WhatIsWrittenReadsBack) {
    // Over 65535 bytes, so BIG's size and the offsets after it (SMALL lies at 70012) do not fit in
    // 16 bits.
    bytes big(70000);
    // A period of 251 does not divide a power of two, so data shifted by 256 or 4096 bytes would
    // not match. The lumps point into this buffer, which must keep its place until the last
    // comparison.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<unsigned char>(i % 251);
    const std::vector<pwad_lump> lumps = {
        {"S_START", nullptr, 0}, {"BIG", big.data(), big.size()}, {"SMALL", big.data() + 5, 3},
        {"S_END", nullptr, 0},   {"ODD", big.data() + 9, 4097}};
    const bytes wad = write_pwad(lumps);
    memory_file file{&wad};
    const wad_input input = memory_input(&file);
    wad_directory directory;
    std::string error;
    ASSERT_TRUE(read_wad_directory(input, &directory, &error)) << error;
    ASSERT_EQ(directory.entries.size(), lumps.size());
    for (size_t i = 0; i < lumps.size(); ++i) {
        SCOPED_TRACE(lumps[i].name);
        const wad_entry& entry = directory.entries[i];
        EXPECT_EQ(entry.name, lumps[i].name);
        // Asserted before the size is used to make the buffer the lump is read into. For the
        // markers it is 0, and reading nothing must succeed as well.
        ASSERT_EQ(entry.size, lumps[i].size);
        bytes data(entry.size);
        ASSERT_TRUE(read_wad_lumps(input, {{entry.offset, entry.size, data.data()}}, &error));
        EXPECT_EQ(data, bytes(lumps[i].data, lumps[i].data + lumps[i].size));
    }
}

}  // namespace
