// The DOS screen dumps as the scenarios' pictures (scenario_model.h), so
// that a dump is compared with the model cell by cell, character and
// attribute (blink included), and by its cursor.
#pragma once

#include <string>

#include "dosbox_session.h"
#include "platform/cp437.h"
#include "scenario_model.h"

namespace dosbox {

inline scenario::picture picture_of(const screen_dump& dump) {
    scenario::picture p;
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column)
            p.at(row, column) = {dump.cells[row - 1][column - 1][0],
                                 dump.cells[row - 1][column - 1][1]};
    p.cursor_row = dump.cursor_row;
    p.cursor_column = dump.cursor_column;
    return p;
}

// The screen before the launcher with the cells that the model knows laid
// over it, and the model's cursor.
inline scenario::picture with_model(const screen_dump& before, const fake::terminal_update& model) {
    scenario::picture p = picture_of(before);
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column) {
            const screen_cell& cell = model.screen[row - 1][column - 1];
            if (cell.known) p.at(row, column) = {cell.character, cell.attribute};
        }
    p.cursor_row = model.cursor_row;
    p.cursor_column = model.cursor_column;
    return p;
}

// The dump as UTF-8 text, for the messages of failed checks.
inline std::string shown(const screen_dump& dump) {
    std::string text;
    for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 80; ++column) {
            char glyph[4];
            const int length = cp437_to_utf8(dump.cells[row][column][0], glyph);
            text.append(glyph, static_cast<size_t>(length));
        }
        text += "\n";
    }
    return text;
}

}  // namespace dosbox
