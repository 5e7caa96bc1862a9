// Bounded formatting for the formats the program's texts use. Like the C
// library's snprintf it never writes past the buffer, always ends the text
// with a zero when there is room for one, and returns the length the whole
// text would have; it needs nothing of a C library, so the DOS build has it
// too.

#include "common/format.h"

#include <stdarg.h>
#include <stddef.h>

namespace {

struct output {
    char* buffer;
    size_t size;
    size_t length;  // of the whole text, written or not
};

void put(output& out, char character) {
    if (out.length + 1 < out.size) out.buffer[out.length] = character;
    ++out.length;
}

// Divides by ten with 32-bit divisions only: the 16-bit image cannot link
// the compiler's 64-bit division routines.
unsigned divide_by_ten(unsigned long long* value) {
    const unsigned high = static_cast<unsigned>(*value >> 32);
    const unsigned low = static_cast<unsigned>(*value);
    const unsigned high_quotient = high / 10;
    const unsigned middle = (high % 10) << 16 | low >> 16;
    const unsigned middle_quotient = middle / 10;
    const unsigned bottom = (middle % 10) << 16 | (low & 0xFFFF);
    const unsigned bottom_quotient = bottom / 10;
    *value = static_cast<unsigned long long>(high_quotient) << 32 |
             static_cast<unsigned long long>(middle_quotient << 16 | bottom_quotient);
    return bottom % 10;
}

void put_decimal(output& out, unsigned long long magnitude, bool negative) {
    char digits[20];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + divide_by_ten(&magnitude));
    } while (magnitude != 0);
    if (negative) put(out, '-');
    while (count > 0) put(out, digits[--count]);
}

void put_signed(output& out, long long value) {
    unsigned long long magnitude = static_cast<unsigned long long>(value);
    if (value < 0) magnitude = 0 - magnitude;
    put_decimal(out, magnitude, value < 0);
}

int format_into(char* buffer, size_t size, const char* format, va_list arguments) {
    output out{buffer, size, 0};
    for (const char* at = format; *at != '\0'; ++at) {
        if (*at != '%') {
            put(out, *at);
            continue;
        }
        int longs = 0;
        while (at[1] == 'l') {
            ++longs;
            ++at;
        }
        switch (*++at) {
            case 's': {
                const char* text = va_arg(arguments, const char*);
                if (text == nullptr) text = "(null)";
                while (*text != '\0') put(out, *text++);
                break;
            }
            case 'c':
                put(out, static_cast<char>(va_arg(arguments, int)));
                break;
            case 'd':
                if (longs >= 2)
                    put_signed(out, va_arg(arguments, long long));
                else if (longs == 1)
                    put_signed(out, va_arg(arguments, long));
                else
                    put_signed(out, va_arg(arguments, int));
                break;
            case 'u':
                if (longs >= 2)
                    put_decimal(out, va_arg(arguments, unsigned long long), false);
                else if (longs == 1)
                    put_decimal(out, va_arg(arguments, unsigned long), false);
                else
                    put_decimal(out, va_arg(arguments, unsigned), false);
                break;
            case '%':
                put(out, '%');
                break;
            case '\0':  // a lone % at the end
                --at;
                break;
            default:  // not a format the texts use: shown as it stands
                put(out, '%');
                put(out, *at);
                break;
        }
    }
    if (size > 0) buffer[out.length < size ? out.length : size - 1] = '\0';
    return static_cast<int>(out.length);
}

}  // namespace

int format_text(char* buffer, int size, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    int length = format_into(buffer, size > 0 ? static_cast<size_t>(size) : 0, format, arguments);
    va_end(arguments);
    return length;
}
