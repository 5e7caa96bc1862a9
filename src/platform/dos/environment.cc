/*
 * Looks a variable up by walking the environment block in place with far reads, entry by entry,
 * and copies out the value of the first entry whose name matches.
 */
#include "platform/dos/environment.h"

#include "platform/dos/far_memory.h"

namespace {

constexpr unsigned short environment_segment_at = 0x2C;
constexpr unsigned short environment_limit = 0x8000;  // DOS's own limit on its size

}  // namespace

bool environment_value(const char* name, char* value, int size) {
    const unsigned short segment = far_read_word(program_segment(), environment_segment_at);
    if (segment == 0) return false;
    unsigned short at = 0;
    // Entries "NAME=value", each ending in a zero; an empty one ends the block.
    while (at < environment_limit && far_read_byte(segment, at) != 0) {
        int matched = 0;
        while (name[matched] != '\0' && far_read_byte(segment, at + matched) == name[matched])
            ++matched;
        // The whole name must be followed at once by the equals sign: PATH does not match an entry
        // PATHEXT=..., where an E stands there.
        bool found = name[matched] == '\0' && far_read_byte(segment, at + matched) == '=';
        if (found) {
            unsigned short from = static_cast<unsigned short>(at + matched + 1);
            int length = 0;
            for (char c; length < size - 1 && (c = static_cast<char>(far_read_byte(segment, from))) != '\0';
                 ++from)
                value[length++] = c;
            if (size > 0) value[length] = '\0';
            return true;
        }
        while (at < environment_limit && far_read_byte(segment, at) != 0) ++at;
        // Steps over the entry's zero; a second zero right after it ends the outer loop.
        ++at;
    }
    return false;
}
