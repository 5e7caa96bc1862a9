// The program's one formatter, held against the C library's snprintf for
// the same formats.

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

#include "common/format.h"

namespace {

// format_text is judged in three ways: side by side with snprintf for valid formats, against a
// guard pattern for short buffers, and against a literal text for directives that the C standard
// leaves undefined. The returned length is compared as well as the text, since it is what lets a
// caller notice a cut-off result.
TEST(FormatText, GivesWhatTheCLibraryGives) {
    char ours[64], theirs[64];
    // Several values lie on either side of 2^31 and 2^32: cut to 32 bits, 4294967296 would print
    // as 0. LLONG_MIN has no positive counterpart in a long long, so simply flipping its sign
    // would overflow.
    struct {
        const char* format;
        long long value;
    } const cases[] = {
        {"Current drive has %lld free.\n\n", 0},
        {"Current drive has %lld free.\n\n", 4161536},
        {"Current drive has %lld free.\n\n", 4499999},
        {"%lld", 2147483647LL},
        {"%lld", 2147483648LL},
        {"%lld", 4294967295LL},
        {"%lld", 4294967296LL},
        {"%lld", 1000000000000LL},
        {"%lld", LLONG_MAX},
        {"%lld", LLONG_MIN},
        {"%lld", -1},
    };
    for (const auto& each : cases) {
        int length = format_text(ours, sizeof ours, each.format, each.value);
        int expected = std::snprintf(theirs, sizeof theirs, each.format, each.value);
        EXPECT_STREQ(ours, theirs) << each.value;
        EXPECT_EQ(length, expected) << each.value;
    }
    for (int value : {0, 7, -1, 13, INT_MAX, INT_MIN}) {
        format_text(ours, sizeof ours, "   !! DOS error %d while \n      accessing %s !!", value,
                     "DOOM2.WAD");
        std::snprintf(theirs, sizeof theirs, "   !! DOS error %d while \n      accessing %s !!",
                      value, "DOOM2.WAD");
        EXPECT_STREQ(ours, theirs) << value;
    }
}

TEST(FormatText, NeverWritesPastTheBufferAndAlwaysEndsTheText) {
    for (size_t size : {0u, 1u, 2u, 5u, 12u, 13u, 20u}) {
        // 24 bytes leave guard characters behind even the largest size, 20.
        std::string buffer(24, '#');
        int length = format_text(&buffer[0], static_cast<int>(size), "%s:%d", "BALEMIRE.WAD", -42);
        // The length is that of the whole text, 16, even when less of it fits.
        EXPECT_EQ(length, 16) << size;
        for (size_t i = size; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], '#') << size;
        if (size > 0) {
            // For size 13 the end mark is at index 12, after "BALEMIRE.WAD"; for size 20 it is at
            // 16, right after the whole text. Size 0 is kept out, because size - 1 would wrap
            // round to a huge unsigned number.
            EXPECT_EQ(buffer[std::min<size_t>(size - 1, 16)], '\0') << size;
            EXPECT_EQ(buffer.substr(0, std::min<size_t>(size - 1, 16)),
                      std::string("BALEMIRE.WAD:-42").substr(0, size - 1))
                << size;
        }
    }
}

TEST(FormatText, APercentSignAndUnknownDirectivesStandAsTheyAre) {
    char out[32];
    format_text(out, sizeof out, "100%% %q %");
    // The '%' that ends the format has no letter after it and prints nothing, so the text ends
    // with the space before it.
    EXPECT_STREQ(out, "100% %q ");
}

}  // namespace
