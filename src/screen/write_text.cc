#include "screen/write_text.h"

#include <cstdio>

#include "common/buffers.h"
#include "screen/text_screen.h"

void write_text(const char* text) {
    std::snprintf(screen_text, sizeof screen_text, "%s", text);
    output_text(screen_text);
}
