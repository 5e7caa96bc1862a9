// Sets the video modes given on the command line in hexadecimal, as a
// program run before the launcher may have left them: a value up to FF is
// a mode (BIOS interrupt 10h, function 00h: "1" for 40x25 colour text,
// "13" for 320x200 graphics); a larger one is AX for interrupt 10h as it
// is ("1112" after "3": the 8x8 font, 80x50 text).

#include "stand_in.h"

int main() {
    const char* tail = command_tail();
    for (;;) {
        while (*tail == ' ') ++tail;
        if (*tail == '\0') break;
        unsigned long a = hexadecimal_value(tail), b = 0;
        asm volatile("int $0x10" : "+a"(a), "+b"(b) : : "ecx", "edx", "memory", "cc");
        while (*tail != ' ' && *tail != '\0') ++tail;
    }
    end_program(0);
}
