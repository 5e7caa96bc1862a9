// The one ASCII case fold: letters alone, every other byte only itself.

#include <gtest/gtest.h>

#include <string>

#include "common/ascii.h"

namespace {

// The texts compared whole, to their NULs.
constexpr unsigned long whole = ~0UL;

TEST(AsciiCase, OnlyLettersHaveAnotherCase) {
    struct compare_case {
        const char* a;
        const char* b;
        unsigned long length;  // or whole
        bool equal;
    } const cases[] = {
        {"BALEMIRE.WAD", "balemire.wad", whole, true},
        {"Balem_Fx.Wad", "BALEM_FX.WAD", whole, true},
        {"", "", whole, true},
        // The bytes next to the letters, which a fold by bit 5 takes for
        // one another: '@' and '`', '[' and '{', '^' and '~'.
        {"@", "`", whole, false},
        {"[", "{", whole, false},
        {"^", "~", whole, false},
        {"_", "\x7F", whole, false},
        // Beyond ASCII nothing has a case: Latin-1's E acute and e acute.
        {"\xC9", "\xE9", whole, false},
        {"ab", "abc", whole, false},
        {"abc", "ab", whole, false},
        // So many bytes, or fewer where both end.
        {"UTF-8@euro", "utf-8", 5, true},
        {"UTF-8", "UTF-9", 4, true},
        {"UTF-8", "UTF-9", 5, false},
        {"UTF", "utf-8", 5, false},
        {"utf", "UTF", 5, true},
    };
    for (const compare_case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b + " / " + std::to_string(c.length));
        if (c.length == whole) {
            EXPECT_EQ(equal_ignoring_ascii_case(c.a, c.b), c.equal);
            EXPECT_EQ(equal_ignoring_ascii_case(c.b, c.a), c.equal);
        }
        EXPECT_EQ(equal_ignoring_ascii_case(c.a, c.b, c.length), c.equal);
        EXPECT_EQ(equal_ignoring_ascii_case(c.b, c.a, c.length), c.equal);
    }
}

TEST(AsciiCase, UpperCaseOfEachKindOfCharacter) {
    EXPECT_EQ(ascii_upper('a'), 'A');
    EXPECT_EQ(ascii_upper('z'), 'Z');
    for (char c : {'A', 'Z', '`', '{', '@', '0', '_', '\0', '\xE9', '\xFF'})
        EXPECT_EQ(ascii_upper(c), c) << int(static_cast<unsigned char>(c));
    EXPECT_EQ(ascii_upper(static_cast<unsigned char>('q')), 'Q');
    EXPECT_EQ(ascii_upper(static_cast<unsigned char>(0xE9)), 0xE9);
    // Environment names on Windows: wide characters, ASCII folded alone
    // (the dotless i and e acute have no ASCII case).
    EXPECT_EQ(ascii_upper(L'p'), L'P');
    EXPECT_EQ(ascii_upper(L'\u0131'), L'\u0131');
    EXPECT_EQ(ascii_upper(L'\u00E9'), L'\u00E9');
}

}  // namespace
