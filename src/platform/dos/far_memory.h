// Memory outside the program's own segment: video memory, the BIOS data
// area, the environment. Each access loads ES for one instruction and gives
// it back, since the compiled code expects ES = DS.
#pragma once

inline unsigned char far_read_byte(unsigned short segment, unsigned short offset) {
    unsigned char value;
    asm volatile(
        "pushw %%es\n\t"
        "movw %w1, %%es\n\t"
        "movb %%es:(%k2), %0\n\t"
        "popw %%es"
        : "=q"(value)
        : "r"(segment), "r"(static_cast<unsigned long>(offset))
        : "memory");
    return value;
}

inline unsigned short far_read_word(unsigned short segment, unsigned short offset) {
    unsigned short value;
    asm volatile(
        "pushw %%es\n\t"
        "movw %w1, %%es\n\t"
        "movw %%es:(%k2), %0\n\t"
        "popw %%es"
        : "=r"(value)
        : "r"(segment), "r"(static_cast<unsigned long>(offset))
        : "memory");
    return value;
}

inline void far_write_word(unsigned short segment, unsigned short offset,
                           unsigned short value) {
    asm volatile(
        "pushw %%es\n\t"
        "movw %w0, %%es\n\t"
        "movw %w2, %%es:(%k1)\n\t"
        "popw %%es"
        :
        : "r"(segment), "r"(static_cast<unsigned long>(offset)), "r"(value)
        : "memory");
}

// The segment of the program's own segment prefix: a .COM runs in one.
inline unsigned short program_segment() {
    unsigned short segment;
    asm("movw %%cs, %0" : "=r"(segment));
    return segment;
}
