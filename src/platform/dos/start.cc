// The start of a DOS .COM program. DOS hands it the largest free memory
// block and leaves .bss as whatever was in memory. Before anything else the
// start-up code makes sure that the program can run at all: the processor
// must be a 386 or later (the compiled code uses 32-bit registers), and
// the memory block must hold the program, .bss and the stack. Up to that
// check the code is 8086 code; where either is missing, one line on
// standard output says so and the program ends with status 1, having
// written nothing outside the block DOS gave it. Then it zeroes .bss, puts
// its stack after it (the block was cut to that size by function 4Ah, so
// that the programs it starts get the rest), runs the program's own set-up
// where it has one, and calls main.

#include "common/format.h"
#include "common/texts.h"
#include "platform/dos/dos_call.h"

int main();

namespace {

struct start_line {
    char text[sizeof cpu_needed_line];
};

constexpr start_line make_cpu_line() {
    start_line line{};
    for (unsigned i = 0; i < sizeof cpu_needed_line; ++i) line.text[i] = cpu_needed_line[i];
    return line;
}

}  // namespace

extern "C" {

// For the 8086 code below, which cannot call compiled code.
extern const start_line start_cpu_line = make_cpu_line();
extern const unsigned short start_cpu_line_length = sizeof cpu_needed_line - 1;

// Says how many bytes the program needs (its paragraphs, from the linker
// script) and ends it. Runs on the stack DOS gave, which lies inside the
// block; .bss and the program's own stack may not. The 8086 code below
// calls it with the argument in EAX.
[[noreturn]] __attribute__((regparm(3))) void start_without_memory(unsigned short paragraphs) {
    char line[sizeof memory_needed_format + 16];
    const int length = format_text(line, sizeof line, memory_needed_format,
                                   static_cast<long>(paragraphs) * 16);
    dos_call(0x4000, 1, static_cast<unsigned short>(length), near_offset(line));
    dos_call(0x4C01);
    for (;;) {
    }
}

}  // extern "C"

// FLAGS bits 12-15 tell the processors apart: an 8086 or an 80186 keeps
// them all set, a 286 in real mode keeps them all clear, a 386 lets them
// be changed. program_setup is weak: only the launcher has one (setup.cc).
asm(R"(
    .section .text.start,"ax",@progbits
    .code16
    .arch i8086
    .globl _start
    .weak program_setup
_start:
    cld
    pushf
    popw %ax
    movw %ax, %bx
    andw $0x0FFF, %ax
    pushw %ax
    popf
    pushf
    popw %ax
    andw $0xF000, %ax
    cmpw $0xF000, %ax
    je 1f
    movw %bx, %ax
    orw $0x7000, %ax
    pushw %ax
    popf
    pushf
    popw %ax
    pushw %bx
    popf
    testw $0x7000, %ax
    jnz 2f
1:
    movw $0x4000, %ax
    movw $1, %bx
    movw start_cpu_line_length, %cx
    movw $start_cpu_line, %dx
    int $0x21
    movw $0x4c01, %ax
    int $0x21
2:
    movw $program_paragraphs, %bx
    movb $0x4a, %ah
    int $0x21
    jnc 3f
    .arch i386
    movzwl %sp, %esp
    movl $program_paragraphs, %eax
    calll start_without_memory
3:
    movw $bss_start, %di
    movw $bss_end, %cx
    subw %di, %cx
    xorb %al, %al
    rep stosb
    movl $stack_top, %esp
    movl $program_setup, %eax
    testl %eax, %eax
    jz 4f
    calll program_setup
4:
    calll main
    movw $0x4c00, %ax
    int $0x21
    .code16gcc
    .text
)");
