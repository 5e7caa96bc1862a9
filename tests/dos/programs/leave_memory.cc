// Stays resident with all of the memory that DOS gave it but the number of
// kibibytes given on the command line (in decimal), so that the next
// program finds only that much free.

#include "platform/dos/dos_call.h"
#include "platform/dos/far_memory.h"
#include "stand_in.h"

int main() {
    const char* tail = command_tail();
    while (*tail == ' ') ++tail;
    const unsigned long left = static_cast<unsigned long>(decimal_value(tail, 16)) * 64;
    const unsigned short psp = program_segment();
    // The paragraph after the block, from the program segment prefix; one
    // more paragraph goes to the header of the free block after this one.
    const unsigned long block = far_read_word(psp, 2) - psp;
    const unsigned long keep = block > left + 1 ? block - left - 1 : block;
    dos_call(0x3100, 0, 0, static_cast<unsigned short>(keep));
    end_program(1);
}
