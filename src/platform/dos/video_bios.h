// The video BIOS (interrupt 10h): the mode, the active page and its cursor.
#pragma once

struct video_state {
    unsigned char mode;
    unsigned char columns;
    unsigned char page;
};

inline video_state bios_video_state() {
    // Function 0Fh gives the mode in AL, the columns in AH and the active page in BH, hence the
    // shifts by 8.
    unsigned long a = 0x0F00, b = 0;
    asm volatile("int $0x10" : "+a"(a), "+b"(b) : : "ecx", "edx", "memory", "cc");
    return video_state{static_cast<unsigned char>(a), static_cast<unsigned char>(a >> 8),
                       static_cast<unsigned char>(b >> 8)};
}

// Row and column from 0.
inline void bios_get_cursor(unsigned char page, int* row, int* column) {
    // CX comes back holding the cursor's shape, so c is an output too, though its value is
    // dropped.
    unsigned long a = 0x0300, b = static_cast<unsigned long>(page) << 8, c = 0, d = 0;
    asm volatile("int $0x10" : "+a"(a), "+b"(b), "+c"(c), "+d"(d) : : "memory", "cc");
    *row = static_cast<int>((d >> 8) & 0xFF);
    *column = static_cast<int>(d & 0xFF);
}

inline void bios_set_cursor(unsigned char page, int row, int column) {
    // DH takes the row and DL the column: row 24, column 1 gives 0x1801.
    unsigned long a = 0x0200, b = static_cast<unsigned long>(page) << 8,
                  d = static_cast<unsigned long>((row & 0xFF) << 8 | (column & 0xFF));
    asm volatile("int $0x10" : "+a"(a), "+b"(b), "+d"(d) : : "ecx", "memory", "cc");
}
