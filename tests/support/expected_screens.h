// What the launcher is expected to show and do, written down once for the
// tests of every host: the texts of its screens, the exit line and the
// commands it runs. (Written out here rather than taken from the program's
// own texts, so that a wrong text there shows.)
#pragma once

#include <cstddef>
#include <string>

#include "smallest_build.h"

namespace expected {

constexpr char exit_line[] = "The BALEMIRE for DOOM ][ exiting.....";
// Under it, in a Windows console window that goes with the program.
constexpr char close_window_prompt[] = "Press a key to close this window";
// All that standard output carries: the exit line and its line end.
inline std::string exit_output() { return std::string(exit_line) + "\n"; }

constexpr char tool_command[] = "deusf -sprite -add bsprites.wad BALEM_fx.wad > NULL ";
constexpr char game_command[] = "DOOM2 -FILE BALEM_FX.WAD BALEMIRE.WAD";
// What the game's stand-ins are started with.
constexpr char game_arguments[] = "-FILE BALEM_FX.WAD BALEMIRE.WAD";

// The smallest sprite build (smallest_build.h).
inline std::string whole_wad() {
    return std::string(smallest_sprite_build, smallest_sprite_build_size);
}
// A shell command that writes it to standard output.
#define WHOLE_WAD_PRINTF                                                                    \
    "printf 'PWAD\\003\\000\\000\\000\\040\\000\\000\\000"                              \
    "\\001\\000\\001\\000\\000\\000\\000\\000\\014\\000\\000\\000\\000\\001\\000\\052\\000\\377\\000\\044" \
    "\\014\\000\\000\\000\\000\\000\\000\\000S_START\\000"                               \
    "\\014\\000\\000\\000\\022\\000\\000\\000BALMA\\060\\000\\000"                        \
    "\\040\\000\\000\\000\\000\\000\\000\\000S_END\\000\\000\\000'"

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

// What a terminal that cannot place the cursor shows: the texts as lines,
// in the order written, without frames or trailing blanks. A first run up to
// the sprite tool, from the tool to the key wait, and the welcome of every run.
constexpr char welcome_lines[] =
    " The BALEMIRE for DOOM ][\n"
    "\n"
    "Checking for prior installations..\n";
constexpr char not_installed_lines[] =
    "Can't find BALEM_FX.WAD in current\n"
    "directory.  Attempting installation..\n";
inline std::string lines_before_tool(const std::string& free_count) {
    return std::string(welcome_lines) + not_installed_lines +
           "Checking for enough disk space to\n"
           "complete the installation.\n"
           "Current drive has " + free_count + " free.\n"
           "\n" + credit_line + "\n"
           "\n"
           "This is likely to take a few seconds.\n"
           "Installing SPRITES, patience please..\n";
}
constexpr char lines_before_key[] =
    "\n"
    "Addition of sprites & flats complete.\n"
    "\n"
    "To play BALEMIRE in the future,\n"
    "simply run this program - BALEMIRE.\n"
    "\n"
    "Press almost any key to try it !!\n";
constexpr char installed_lines[] =
    "\n"
    "BALEM_FX.WAD in current directory.\n"
    "\n"
    "Attempting to start the BALEMIRE...\n";
// The problem panel with the "Can't find" message for this name.
inline std::string cant_find_lines(const std::string& name) {
    return " The problem is:\n"
           "   !! Can't find " + name + "\n"
           "      in the current directory !!\n";
}

}  // namespace expected
