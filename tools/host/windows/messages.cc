/*
 * Writes the bytes by length, not as a format, then flushes.
 */
#include <cstdio>
#include <string>

#include "adapter.h"

void write_standard_error(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}
