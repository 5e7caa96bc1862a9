// The start of a DOS .COM program. DOS hands it the largest free memory
// block and leaves .bss as whatever was in memory, so before main the
// program zeroes .bss, puts its stack after it, and gives back the rest of
// the block (function 4Ah) so that the programs it starts get that memory.

int main();

asm(R"(
    .section .text.start,"ax",@progbits
    .code16
    .globl _start
_start:
    cld
    movw $bss_start, %di
    movw $bss_end, %cx
    subw %di, %cx
    xorb %al, %al
    rep stosb
    movl $stack_top, %esp
    movw $program_paragraphs, %bx
    movb $0x4a, %ah
    int $0x21
    calll main
    movw $0x4c00, %ax
    int $0x21
    .code16gcc
    .text
)");
