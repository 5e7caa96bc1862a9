// What the welcome box's message window (screen rows 6 to 14, columns 22 to
// 58) shows at the points a person sees it, shared by the tests of every host.
#pragma once

namespace expected {

constexpr char exit_line[] = "The BALEMIRE for DOOM ][ exiting.....";
constexpr char press_key[] = "Press almost any key to try it !!";

// At the key wait after the sprite tool, whatever the free space and the
// credit line: rows 6 to 14.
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
