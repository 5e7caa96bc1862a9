// A stand-in for DOOM2.EXE under DOSBox. It dumps its command tail, the
// cursor and the screen to E:\DOOM2.DMP, and writes to E:\MEMORY.TXT what
// conventional memory it finds: the largest block it could have
// (function 48h), its own segment prefix and its parents', and every
// memory control block with its owner and size, all in paragraphs
// (16 bytes), the text screen's columns and rows, and the key left waiting in the BIOS's keyboard buffer, if
// any. It writes nothing to standard output.

#include "common/format.h"
#include "platform/dos/dos_call.h"
#include "platform/dos/far_memory.h"
#include "stand_in.h"

namespace {

char line[80];
int report = -1;

void say(const char* text) { write_file(report, text, __builtin_strlen(text)); }

unsigned short first_memory_block() {
    unsigned long a = 0x5200, b = 0;
    unsigned short list_segment;
    asm volatile(
        "pushw %%es\n\t"
        "int $0x21\n\t"
        "movw %%es, %w1\n\t"
        "popw %%es"
        : "+a"(a), "=r"(list_segment), "+b"(b)
        :
        : "memory", "cc");
    return far_read_word(list_segment, static_cast<unsigned short>(b - 2));
}

}  // namespace

int main() {
    write_screen_dump("E:\\DOOM2.DMP");
    report = create_file("E:\\MEMORY.TXT");
    if (report < 0) end_program(1);

    dos_registers largest = dos_call(0x4800, 0xFFFF);
    format_text(line, sizeof line, "largest %u\r\n", largest.bx);
    say(line);

    unsigned short psp = program_segment();
    for (int depth = 0; depth < 4 && psp != 0; ++depth) {
        unsigned short parent = far_read_word(psp, 0x16);
        unsigned short environment = far_read_word(psp, 0x2C);
        format_text(line, sizeof line, "psp %u parent %u environment %u\r\n", psp, parent,
                      environment);
        say(line);
        if (parent == psp) break;
        psp = parent;
    }

    unsigned short block = first_memory_block();
    for (int count = 0; count < 200; ++count) {
        unsigned char kind = far_read_byte(block, 0);
        unsigned short owner = far_read_word(block, 1);
        unsigned short size = far_read_word(block, 3);
        format_text(line, sizeof line, "block %u owner %u size %u\r\n", block + 1, owner,
                      size);
        say(line);
        if (kind != 'M') break;
        block = static_cast<unsigned short>(block + size + 1);
    }
    // The text screen's size as the BIOS keeps it.
    format_text(line, sizeof line, "screen %u columns %u rows\r\n", far_read_word(0x40, 0x4A),
                far_read_byte(0x40, 0x84) + 1u);
    say(line);
    const int key = waiting_key();
    if (key >= 0) {
        format_text(line, sizeof line, "waiting key %u\r\n", static_cast<unsigned>(key));
        say(line);
    }
    close_file(report);
    end_program(0);
}
