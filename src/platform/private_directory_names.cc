/*
 * Matches a name piece by piece against the fixed form, looking at the text alone.
 */
#include "platform/private_directory_names.h"

#include <cstring>

namespace {

const char* const adapter_names[] = {"deusf", "DOOM2"};

bool is_letter_or_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

bool is_private_directory_name(const char* name) {
    if (name[0] != '.') return false;
    for (const char* adapter : adapter_names) {
        const size_t length = std::strlen(adapter);
        // The byte after the adapter's name is read only once that name matched, so a shorter NAME
        // is not overrun.
        if (std::strncmp(name + 1, adapter, length) != 0 || name[1 + length] != '-') continue;
        const char* digits = name + 2 + length;
        const char* p = digits;
        while (*p >= '0' && *p <= '9' && p - digits < 10) ++p;
        // The scan stops after ten digits, so an eleventh stands where the dot must be:
        // ".deusf-12345678901.abcdef" is refused.
        if (p == digits || *p != '.') return false;
        const char* suffix = p + 1;
        if (std::strlen(suffix) != 6) return false;
        for (const char* s = suffix; *s != '\0'; ++s)
            if (!is_letter_or_digit(*s)) return false;
        return true;
    }
    return false;
}
