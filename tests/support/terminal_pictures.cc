/*
 * Turns a scenario's expected picture into the terms a terminal emulator reports, compares the two
 * cell by cell, and puts the differences in words. Each expected cell goes from a DOS attribute to
 * colour indexes first, so that both sides can be compared directly. One report serves both for
 * waiting and for the verdict: an empty one means that the screen matches. The free space is read
 * off the same screen text, for the model to be played with.
 */
#include "terminal_pictures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "platform/cp437.h"

namespace scenario {

namespace {

// DOS counts blue, green, cyan, red; ANSI counts red, green, yellow, blue.
const int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// In fg and bg, -1 stands for the terminal's own colour, as in the emulator's cells.
struct look {
    std::string text;
    int fg, bg;
    bool blink;
};

look expected_look(const picture::cell& cell, host h) {
    char glyph[4];
    look l{std::string(glyph, static_cast<size_t>(cp437_to_utf8(cell.character, glyph))), -1, -1,
           false};
    // A negative attribute carries no DOS colours, so both stay at -1 and blink stays off.
    if (cell.attribute < 0) return l;
    // Bits 0 to 3 are the text colour, 4 to 6 the background and 7 the blink. Attribute 0x9E gives
    // text 14, so fg is 8 + ansi[6] = 11, and background 1, so bg is ansi[1] = 4, blinking where
    // the host blinks.
    const int text = cell.attribute & 0x0F, background = (cell.attribute >> 4) & 7;
    l.fg = (text & 8) + ansi[text & 7];
    l.bg = ansi[background];
    l.blink = ways_of(h).blinks && (cell.attribute & 0x80) != 0;
    if (ways_of(h).grey_as_terminals_own && text == 7) l.fg = -1;
    return l;
}

bool same(const look& want, const harness::Cell& got, host h) {
    // Black, the terminal's own background, may come as either.
    const bool background = got.bg_index == want.bg ||
                            (ways_of(h).grey_as_terminals_own && want.bg == 0 &&
                             got.bg_index == -1);
    // Bright text is expected as an index from 8 to 15, so a cell that comes back bold differs
    // even when its glyph and colours agree.
    return got.text == want.text && got.fg_index == want.fg && background &&
           got.blink == want.blink && !got.bold && !got.underline && !got.reverse &&
           !got.italic;
}

std::string describe(const look& l) {
    std::ostringstream out;
    out << "'" << l.text << "' fg " << l.fg << " bg " << l.bg << (l.blink ? " blinking" : "");
    return out.str();
}

std::string describe(const harness::Cell& c) {
    std::ostringstream out;
    out << "'" << c.text << "' fg " << c.fg_index << " bg " << c.bg_index
        << (c.blink ? " blinking" : "") << (c.bold ? " bold" : "")
        << (c.underline ? " underlined" : "") << (c.reverse ? " reversed" : "")
        << (c.italic ? " italic" : "");
    return out.str();
}

}  // namespace

std::string terminal_differences(const picture& expected, const harness::Session& s, host h) {
    std::ostringstream out;
    if (s.rows() != expected.rows || s.columns() != expected.columns) {
        out << "a terminal of " << s.rows() << "x" << s.columns() << ", not " << expected.rows
            << "x" << expected.columns << "\n";
        return out.str();
    }
    int count = 0;
    for (int row = 1; row <= expected.rows; ++row)
        for (int column = 1; column <= expected.columns; ++column) {
            const look want = expected_look(expected.at(row, column), h);
            const harness::Cell got = s.cell(row, column);
            if (same(want, got, h)) continue;
            // With 25 differing cells, ten are written out and the total still says 25.
            if (++count <= 10)
                out << "row " << row << " column " << column << ": expected " << describe(want)
                    << ", got " << describe(got) << "\n";
        }
    if (count > 0) out << count << " cells differ\n";
    if (s.cursor_row() != expected.cursor_row || s.cursor_column() != expected.cursor_column)
        out << "the cursor: expected on row " << expected.cursor_row << ", column "
            << expected.cursor_column << ", got on row " << s.cursor_row() << ", column "
            << s.cursor_column() << "\n";
    return out.str();
}

bool expect_terminal(const std::string& where, int moment, const picture& expected,
                     harness::Session& s, host h) {
    // The wait's result is not needed: the comparison after it decides, and names the cells if
    // time ran out.
    if (s.running())
        s.wait_until([&](const harness::Session& t) {
            return terminal_differences(expected, t, h).empty();
        });
    const std::string found = terminal_differences(expected, s, h);
    EXPECT_EQ(found, "") << where << ", " << moment_name(moment) << ":\n" << s.describe();
    return found.empty();
}

long long free_bytes_shown(const harness::Session& s) {
    const std::string screen = s.screen_text();
    const std::string before = "Current drive has ";
    const size_t at = screen.find(before);
    if (at == std::string::npos) return -1;
    const size_t digits = at + before.size();
    const size_t end = screen.find(" free.", digits);
    // The digits must run unbroken up to " free.": "1200 free." gives 1200, while "1,200 free." or
    // no digit at all gives -1.
    if (end == std::string::npos || end == digits ||
        screen.find_first_not_of("0123456789", digits) != end)
        return -1;
    return std::atoll(screen.c_str() + digits);
}

}  // namespace scenario
