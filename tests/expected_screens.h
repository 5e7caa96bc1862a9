// What the launcher is expected to show and do, written down once for the
// tests of every host: the texts of its screens, the exit line and the
// commands it runs. (Written out here rather than taken from the program's
// own texts, so that a wrong text there shows.)
#pragma once

#include <cstddef>
#include <string>

namespace expected {

constexpr char exit_line[] = "The BALEMIRE for DOOM ][ exiting.....";
// All that standard output carries: the exit line and its line end.
inline std::string exit_output() { return std::string(exit_line) + "\n"; }

constexpr char tool_command[] = "deusf -sprite -add bsprites.wad BALEM_fx.wad > NULL ";
constexpr char game_command[] = "DOOM2 -FILE BALEM_FX.WAD BALEMIRE.WAD";
// What the game's stand-ins are started with.
constexpr char game_arguments[] = "-FILE BALEM_FX.WAD BALEMIRE.WAD";

constexpr char credit_line[] =
    "Using DeuSF v4.4, sprite and flat merger, (c) 1996 the DeuTex team.";
constexpr char press_key[] = "Press almost any key to try it !!";

// Text padded with blanks to the width of a row of the welcome box's message
// window (screen rows 6 to 14, columns 22 to 58: 37 columns), or of the
// problem panel's interior (columns 21 to 60: 40).
inline std::string pad(const std::string& text, size_t width = 37) {
    return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
}
inline std::string panel(const std::string& text) { return pad(text, 40); }

// The message window at the key wait after the sprite tool, whatever the
// free space and the credit line: rows 6 to 14.
constexpr const char* key_wait_window[9] = {
    "Installing SPRITES, patience please..",
    "",
    "Addition of sprites & flats complete.",
    "",
    "",
    "To play BALEMIRE in the future,",
    "simply run this program - BALEMIRE.",
    "",
    press_key,
};

}  // namespace expected
