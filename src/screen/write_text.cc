/*
 * Prints through the shared screen_text, whose earlier contents each call overwrites.
 */
#include "screen/write_text.h"

#include "common/buffers.h"
#include "screen/text_screen.h"

void write_text(const char* text) {
    copy_text(screen_text, screen_text_size, text);
    output_text(screen_text);
}
