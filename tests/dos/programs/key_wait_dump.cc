// Stays resident and dumps the text screen and the cursor, as the
// stand-ins do, to E:\KEYWAIT.DMP the first time any program asks DOS for
// a key, with function 08h or by reading standard input (function 3Fh,
// handle 0): run before the launcher, it shows the screen at the
// launcher's key wait, where no program of the test can run. Then it types
// the keys of its command tail into the BIOS's keyboard buffer, each as
// four hexadecimal digits, scan code and character ("2E03" is Ctrl-C,
// "3B00" F1, "1579" y), as a user at the keyboard would at that moment.

#include "platform/dos/dos_call.h"
#include "stand_in.h"

extern "C" {
// Set by the handler below.
unsigned short dos_vector[2];  // the offset and segment of DOS's handler
unsigned char dumped;
unsigned short caller_stack_segment;
unsigned long caller_stack_pointer;
unsigned short saved_ax;
unsigned char handler_stack[1024];
void key_wait_handler();
extern const char program_paragraphs[];  // from the linker script

unsigned short typed_keys[8];
unsigned char typed_key_count;

void dump_at_key_wait() {
    write_screen_dump("E:\\KEYWAIT.DMP");
    for (unsigned i = 0; i < typed_key_count; ++i) type_key(typed_keys[i]);
}
}

// On function 08h, once: onto the program's own stack and segments, the
// dump, and back; then on to DOS in every case.
asm(R"(
    .text
    .code16
    .globl key_wait_handler
key_wait_handler:
    cmpb $0x08, %ah
    je 2f
    cmpb $0x3F, %ah
    jne 1f
    cmpw $0, %bx
    jne 1f
2:
    cmpb $0, %cs:dumped
    jne 1f
    movb $1, %cs:dumped
    movw %ax, %cs:saved_ax
    movw %ss, %cs:caller_stack_segment
    movl %esp, %cs:caller_stack_pointer
    movw %cs, %ax
    movw %ax, %ss
    movl $handler_stack+1024, %esp
    movw %cs:saved_ax, %ax
    pushal
    pushw %ds
    pushw %es
    movw %cs, %ax
    movw %ax, %ds
    movw %ax, %es
    cld
    calll dump_at_key_wait
    popw %es
    popw %ds
    popal
    movw %cs:caller_stack_segment, %ss
    movl %cs:caller_stack_pointer, %esp
1:
    ljmp *%cs:dos_vector
    .code16gcc
)");

int main() {
    const char* tail = command_tail();
    while (typed_key_count < 8) {
        while (*tail == ' ') ++tail;
        if (*tail == '\0') break;
        typed_keys[typed_key_count++] = static_cast<unsigned short>(hexadecimal_value(tail));
        while (*tail != ' ' && *tail != '\0') ++tail;
    }
    unsigned long a = 0x3521, b = 0;
    unsigned short segment;
    asm volatile(
        "pushw %%es\n\t"
        "int $0x21\n\t"
        "movw %%es, %w1\n\t"
        "popw %%es"
        : "+a"(a), "=r"(segment), "+b"(b)
        :
        : "memory", "cc");
    dos_vector[0] = static_cast<unsigned short>(b);
    dos_vector[1] = segment;
    // Our handler, at CS:key_wait_handler; DS is CS in a .COM.
    dos_call(0x2521, 0, 0, near_offset(reinterpret_cast<const void*>(&key_wait_handler)));
    // Stays resident with the whole program, its stack included.
    dos_call(0x3100, 0, 0, near_offset(program_paragraphs));
    end_program(1);
}
