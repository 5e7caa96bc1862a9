// What the user's terminal can show, as its environment says: read once,
// when the terminal is opened.
#pragma once

struct terminal_capabilities {
    bool utf8_glyphs;  // the locale's code set is UTF-8: box-drawing glyphs
    bool true_color;   // COLORTERM is truecolor or 24bit: the exact VGA palette
    bool line_mode;    // TERM unset, empty or "dumb": plain lines, no escapes
    bool no_color;     // NO_COLOR set and not empty: attributes without colours
};

terminal_capabilities terminal_capabilities_from_environment();
