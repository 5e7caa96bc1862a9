// Calls of DOS (interrupt 21h) with the registers they take and give.
#pragma once

struct dos_registers {
    unsigned short ax, bx, cx, dx;
    bool carry;  // set by DOS on failure; ax then holds the error code
};

// Interrupt 21h with these registers; DS and ES are the program's segment,
// so pointers into the program go in dx (and bx) as they are.
inline dos_registers dos_call(unsigned short ax, unsigned short bx = 0,
                              unsigned short cx = 0, unsigned short dx = 0) {
    dos_registers out;
    unsigned long a = ax, b = bx, c = cx, d = dx;
    asm volatile("int $0x21"
                 : "=@ccc"(out.carry), "+a"(a), "+b"(b), "+c"(c), "+d"(d)
                 :
                 : "memory", "cc");
    out.ax = static_cast<unsigned short>(a);
    out.bx = static_cast<unsigned short>(b);
    out.cx = static_cast<unsigned short>(c);
    out.dx = static_cast<unsigned short>(d);
    return out;
}

// A pointer into the program's segment as the 16-bit offset DOS takes.
inline unsigned short near_offset(const void* pointer) {
    return static_cast<unsigned short>(reinterpret_cast<unsigned long>(pointer));
}
