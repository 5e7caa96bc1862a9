#include "platform/dos/interrupts.h"

#include "platform/dos/dos_call.h"
#include "platform/dos/far_memory.h"
#include "platform/dos/video_bios.h"
#include "platform/dos_critical_error.h"
#include "platform/host.h"

extern "C" {
volatile unsigned char break_ends_program;
volatile unsigned char critical_error_failed;
// What the handler of interrupt 24h hands on to DOS's own handler.
unsigned short dos_critical_vector[2];  // offset, segment
unsigned short critical_ax;
unsigned short critical_answer;
unsigned short critical_stack_segment;
unsigned long critical_stack_pointer;
unsigned char critical_stack[128];
void break_handler();
void critical_handler();
}

// Interrupt 23h. At the key wait: the cursor to row 24, column 1 of the
// active page, and a far return with the carry set, which tells DOS to end
// the program as broken off. Elsewhere: IRET, and DOS goes on with the call.
//
// Interrupt 24h: on a stack of its own, with the program's segments, asks
// critical_error_answer; DOS's own handler gets the error where the call
// cannot be failed.
asm(R"(
    .text
    .code16
    .globl break_handler
break_handler:
    cmpb $0, %cs:break_ends_program
    jne 1f
    iret
1:
    pushw %ax
    pushw %bx
    pushw %dx
    pushw %ds
    movw $0x40, %ax
    movw %ax, %ds
    movb 0x62, %bh
    popw %ds
    movw $0x1700, %dx
    movb $0x02, %ah
    int $0x10
    popw %dx
    popw %bx
    popw %ax
    stc
    lret

    .globl critical_handler
critical_handler:
    movw %ax, %cs:critical_ax
    movw %ss, %cs:critical_stack_segment
    movl %esp, %cs:critical_stack_pointer
    movw %cs, %ax
    movw %ax, %ss
    movl $critical_stack+128, %esp
    pushal
    pushw %ds
    pushw %es
    movw %cs, %ax
    movw %ax, %ds
    movw %ax, %es
    cld
    movzbl critical_ax+1, %eax
    calll critical_error_answer
    movw %ax, critical_answer
    popw %es
    popw %ds
    popal
    movw %cs:critical_stack_segment, %ss
    movl %cs:critical_stack_pointer, %esp
    movw %cs:critical_ax, %ax
    cmpw $-1, %cs:critical_answer
    je 2f
    movb $1, %cs:critical_error_failed
    movb %cs:critical_answer, %al
    iret
2:
    ljmp *%cs:dos_critical_vector
    .code16gcc
)");

namespace {

constexpr unsigned char break_vector = 0x23;
constexpr unsigned char critical_vector = 0x24;
// Where the program segment prefix keeps the vectors of the program's start.
constexpr unsigned short start_break_vector_at = 0x0E;
constexpr unsigned short start_critical_vector_at = 0x12;

bool handles_critical_errors = false;

void set_vector(unsigned char number, unsigned short segment, unsigned short offset) {
    unsigned long a = 0x2500u | number, d = offset;
    asm volatile(
        "pushw %%ds\n\t"
        "movw %w2, %%ds\n\t"
        "int $0x21\n\t"
        "popw %%ds"
        : "+a"(a), "+d"(d)
        : "r"(segment)
        : "memory", "cc");
}

void set_start_vector(unsigned char number, unsigned short at) {
    const unsigned short psp = program_segment();
    set_vector(number, far_read_word(psp, at + 2), far_read_word(psp, at));
}

unsigned short handler_offset(void (*handler)()) {
    return static_cast<unsigned short>(reinterpret_cast<unsigned long>(handler));
}

}  // namespace

void take_interrupts() {
    const unsigned short psp = program_segment();
    dos_registers version = dos_call(0x3000);
    const unsigned major = version.ax & 0xFF, minor = version.ax >> 8;
    handles_critical_errors = major > 3 || (major == 3 && minor >= 10);
    set_vector(break_vector, psp, handler_offset(&break_handler));
    if (handles_critical_errors) {
        dos_critical_vector[0] = far_read_word(psp, start_critical_vector_at);
        dos_critical_vector[1] = far_read_word(psp, start_critical_vector_at + 2);
        set_vector(critical_vector, psp, handler_offset(&critical_handler));
    }
}

void give_interrupts_back() {
    set_start_vector(break_vector, start_break_vector_at);
    if (handles_critical_errors) set_start_vector(critical_vector, start_critical_vector_at);
}

bool critical_error_seen() { return critical_error_failed != 0; }

void end_by_break() {
    bios_set_cursor(bios_video_state().page, ended_cursor_row - 1, ended_cursor_column - 1);
    host_end_process(0);
}
