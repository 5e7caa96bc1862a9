// The adapters' messages and ways out.

#include <cstdlib>
#include <string>

#include "adapter.h"

namespace {

// Only the pointer is kept, so the string given to set_adapter_name must outlive every later
// message.
const char* name_in_messages = "adapter";

// The length of the well-formed UTF-8 sequence at TEXT[AT] (a lead byte of
// 0xC2-0xF4), or 0 when there is none.
size_t utf8_sequence_length(const std::string& text, size_t at) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                  : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    if (length == 0 || at + length > text.size()) return 0;
    const unsigned char second = static_cast<unsigned char>(text[at + 1]);
    // No overlong form, no surrogate, nothing past U+10FFFF.
    const unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    if (second < low || second > high) return 0;
    for (size_t i = 2; i < length; ++i)
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 0;
    return length;
}

void append_escape(std::string* shown, unsigned char byte) {
    static const char digits[] = "0123456789abcdef";
    switch (byte) {
    case '\n': *shown += "\\n"; return;
    case '\r': *shown += "\\r"; return;
    case '\t': *shown += "\\t"; return;
    case 0x1B: *shown += "\\e"; return;
    default: *shown += std::string("\\x") + digits[byte >> 4] + digits[byte & 0xF];
    }
}

// TEXT with every control character shown as an escape: the C0 bytes and
// DEL, the C1 bytes 0x80-0x9F that are no part of a UTF-8 character, and
// the C1 characters in UTF-8 (U+0080-U+009F), which a UTF-8 terminal obeys
// as well. Everything else, UTF-8 or not, is kept as it is.
std::string visible(const std::string& text) {
    std::string shown;
    for (size_t at = 0; at < text.size();) {
        const unsigned char byte = static_cast<unsigned char>(text[at]);
        const size_t length = byte >= 0x80 ? utf8_sequence_length(text, at) : 1;
        const bool c1_in_utf8 = length == 2 && byte == 0xC2 &&
                                static_cast<unsigned char>(text[at + 1]) <= 0x9F;
        if (byte < 0x20 || byte == 0x7F || (byte >= 0x80 && byte <= 0x9F && length == 0)) {
            append_escape(&shown, byte);
            ++at;
        } else if (c1_in_utf8) {
            append_escape(&shown, byte);
            append_escape(&shown, static_cast<unsigned char>(text[at + 1]));
            at += 2;
        } else {
            const size_t kept = length == 0 ? 1 : length;
            shown.append(text, at, kept);
            at += kept;
        }
    }
    return shown;
}

}  // namespace

void set_adapter_name(const char* name) { name_in_messages = name; }

const char* adapter_name() { return name_in_messages; }

void say(const std::string& text) {
    write_standard_error(std::string(name_in_messages) + ": " + visible(text) + "\n");
}

void fail(int status, const std::string& text) {
    say(text);
    finish(status);
}

void finish(int status) {
    // Must come first: std::exit does not return, nor does it destroy the callers' local objects.
    remove_private_directories();
    std::exit(status);
}
