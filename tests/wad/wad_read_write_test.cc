// Reading and writing WADs, on small WADs in memory.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "wad/wad_read.h"
#include "wad/wad_write.h"

namespace {

using bytes = std::vector<unsigned char>;

unsigned long field(const bytes& wad, size_t at) {
    return wad[at] | wad[at + 1] << 8 | wad[at + 2] << 16 | static_cast<unsigned long>(wad[at + 3]) << 24;
}

void put32(bytes& wad, size_t at, unsigned long value) {
    for (int i = 0; i < 4; ++i) wad[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

// An entry of a hand-made WAD: where its data lies, and its 8 name bytes.
struct raw_entry {
    unsigned long offset, size;
    const char* name;  // copied up to 8 bytes, NULs included
    size_t name_length;
};

// A WAD of SIZE bytes (filled with the byte's offset), its directory at
// DIRECTORY holding ENTRIES.
bytes hand_made(const char* id, size_t size, unsigned long directory,
                const std::vector<raw_entry>& entries) {
    bytes wad(size);
    for (size_t i = 0; i < size; ++i) wad[i] = static_cast<unsigned char>(i * 7);
    std::memcpy(wad.data(), id, 4);
    put32(wad, 4, entries.size());
    put32(wad, 8, directory);
    for (size_t i = 0; i < entries.size(); ++i) {
        const size_t at = directory + 16 * i;
        put32(wad, at, entries[i].offset);
        put32(wad, at + 4, entries[i].size);
        std::memset(&wad[at + 8], 0, 8);
        std::memcpy(&wad[at + 8], entries[i].name, entries[i].name_length);
    }
    return wad;
}

struct memory_file {
    const bytes* wad;
    int reads = 0;
    int fail_at_read = -1;  // this read (from 0) fails
};

bool read_memory(void* file, unsigned long long offset, unsigned char* buffer, unsigned size) {
    auto* f = static_cast<memory_file*>(file);
    if (f->reads++ == f->fail_at_read) return false;
    if (offset + size > f->wad->size()) return false;
    std::memcpy(buffer, f->wad->data() + offset, size);
    return true;
}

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
        int fail_at_read;
        const char* error;
    } const cases[] = {
        {"cut short in its directory", [] {
             bytes w = hand_made("PWAD", 44, 12, {{0, 0, "A", 1}, {0, 0, "B", 1}});
             w.resize(40);
             return w;
         }(), -1, "test.wad is not a whole WAD file"},
        {"a lump past the end", hand_made("PWAD", 28, 12, {{20, 9, "A", 1}}), -1,
         "test.wad is not a whole WAD file"},
        {"no WAD id", hand_made("ZWAD", 12, 12, {}), -1, "test.wad is not a whole WAD file"},
        {"its header unreadable", hand_made("PWAD", 28, 12, {{0, 0, "A", 1}}), 0,
         "cannot read test.wad"},
        {"its directory unreadable", hand_made("PWAD", 28, 12, {{0, 0, "A", 1}}), 2,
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

TEST(WadRead, ReadsEachChosenLumpsData) {
    // Lumps near each other, one far beyond them (read apart), lumps that
    // overlap, and an empty one, chosen out of their order in the file.
    const unsigned long far = 200000;
    const bytes wad = hand_made("PWAD", far + 100 + 16 * 5, far + 100,
                                {{12, 10, "NEAR1", 5},
                                 {30, 6, "NEAR2", 5},
                                 {far, 100, "FAR", 3},
                                 {14, 20, "OVERLAP", 7},
                                 {0, 0, "EMPTY", 5}});
    memory_file file{&wad};
    const wad_input input = memory_input(&file);
    wad_directory directory;
    std::string error;
    ASSERT_TRUE(read_wad_directory(input, &directory, &error)) << error;
    const std::vector<wad_entry> chosen = {directory.entries[2], directory.entries[4],
                                           directory.entries[1], directory.entries[0],
                                           directory.entries[3]};
    const int reads_before = file.reads;
    bytes store;
    std::vector<size_t> starts;
    ASSERT_TRUE(read_wad_lumps(input, chosen, &store, &starts, &error)) << error;
    EXPECT_EQ(file.reads - reads_before, 2) << "the near lumps in one read, the far one in another";
    ASSERT_EQ(starts.size(), chosen.size());
    for (size_t i = 0; i < chosen.size(); ++i) {
        SCOPED_TRACE(chosen[i].name);
        ASSERT_LE(starts[i] + chosen[i].size, store.size());
        EXPECT_EQ(bytes(store.begin() + starts[i], store.begin() + starts[i] + chosen[i].size),
                  bytes(wad.begin() + chosen[i].offset,
                        wad.begin() + chosen[i].offset + chosen[i].size));
    }

    memory_file failing{&wad};
    failing.fail_at_read = 0;
    EXPECT_FALSE(read_wad_lumps(memory_input(&failing), chosen, &store, &starts, &error));
    EXPECT_EQ(error, "cannot read test.wad");
}

TEST(WadRead, NameKeysIgnoreCase) {
    EXPECT_EQ(lump_name_key("bOn1a0"), "BON1A0");
    EXPECT_EQ(lump_name_key("VILE[1"), "VILE[1");
    EXPECT_EQ(lump_name_key("f_end"), "F_END");
}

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
        ASSERT_EQ(wad.size(), directory + 16 * c.lumps.size());
        EXPECT_EQ(bytes(wad.begin() + 12, wad.begin() + directory), c.data_area);
        for (size_t i = 0; i < c.lumps.size(); ++i) {
            const size_t at = directory + 16 * i;
            EXPECT_EQ(field(wad, at), c.offsets[i]);
            EXPECT_EQ(field(wad, at + 4), c.lumps[i].size);
        }
    }
}

TEST(WadWrite, StoresNamesNulPadded) {
    const std::vector<pwad_lump> lumps = {{"A", nullptr, 0}, {"ABCDEFGH", nullptr, 0}};
    const bytes wad = write_pwad(lumps);
    EXPECT_EQ(bytes(wad.begin() + 12 + 8, wad.begin() + 12 + 16), (bytes{'A', 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(std::string(wad.begin() + 28 + 8, wad.begin() + 28 + 16), "ABCDEFGH");
}

TEST(WadWrite, WhatIsWrittenReadsBack) {
    bytes big(70000);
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
    bytes store;
    std::vector<size_t> starts;
    ASSERT_TRUE(read_wad_lumps(input, directory.entries, &store, &starts, &error)) << error;
    for (size_t i = 0; i < lumps.size(); ++i) {
        SCOPED_TRACE(lumps[i].name);
        EXPECT_EQ(directory.entries[i].name, lumps[i].name);
        ASSERT_EQ(directory.entries[i].size, lumps[i].size);
        if (lumps[i].size > 0) {
            EXPECT_EQ(std::memcmp(store.data() + starts[i], lumps[i].data, lumps[i].size), 0);
        }
    }
}

}  // namespace
