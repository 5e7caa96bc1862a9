// Small helpers for tests that read the launcher's screen back from the
// terminal emulator.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "terminal_session.h"

namespace screen_reading {

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The cells of one row as UTF-8 text, columns first to last inclusive.
inline std::string cells(const harness::Session& s, int row, int first, int last) {
    std::string text;
    for (int column = first; column <= last; ++column) text += s.cell(row, column).text;
    return text;
}

// Text padded with blanks to the width of a row of the welcome box's message
// window (37 columns) or of the problem panel's interior (40).
inline std::string pad(const std::string& text, size_t width = 37) {
    return text + std::string(width - text.size(), ' ');
}
inline std::string panel(const std::string& text) { return pad(text, 40); }

}  // namespace screen_reading
