// The launcher's screen on DOS: video memory and the BIOS.
#pragma once

// Sets video mode 3 (80x25 colour text) when the current mode is not an
// 80-column text mode (40 columns, graphics); any 80-column text mode
// (80x25, 80x50, the monochrome one) is left as it is.
void choose_text_mode();
