// Sets the video mode given on the command line in hexadecimal (BIOS
// interrupt 10h, function 00h), as a program run before the launcher may
// have left it: "1" for 40x25 colour text, "13" for 320x200 graphics.

#include "stand_in.h"

int main() {
    const char* tail = command_tail();
    while (*tail == ' ') ++tail;
    unsigned long a = hexadecimal_value(tail) & 0xFF;
    asm volatile("int $0x10" : "+a"(a) : : "ebx", "ecx", "edx", "memory", "cc");
    end_program(0);
}
