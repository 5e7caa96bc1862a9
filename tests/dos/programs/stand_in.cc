/*
 * Carries out the DOS and BIOS calls behind the test programs' files, keys, command tail and
 * screen dump. The tail is read with far reads from the program segment prefix, once as text for
 * the caller and once byte for byte for the dump. A dump is gathered whole in one static buffer
 * before its file is created, then goes out in a single write. The text that command_tail returns
 * is static too, and the next call fills it again.
 */
#include "stand_in.h"

#include "platform/dos/dos_call.h"
#include "platform/dos/far_memory.h"
#include "platform/dos/video_bios.h"

namespace {

constexpr unsigned short tail_at = 0x80;
constexpr unsigned short tail_size = 128;
constexpr unsigned short screen_bytes = 80 * 25 * 2;
constexpr unsigned short text_memory = 0xB800;

// 128 bytes of tail, 2 of cursor and 4000 of screen make 4130, and write_screen_dump fills them to
// the last.
unsigned char dump[tail_size + 2 + screen_bytes];
char tail_text[tail_size];

}  // namespace

int create_file(const char* name) {
    dos_registers result = dos_call(0x3C00, 0, 0, near_offset(name));
    return result.carry ? -1 : result.ax;
}

bool write_file(int handle, const void* data, unsigned size) {
    dos_registers result = dos_call(0x4000, static_cast<unsigned short>(handle),
                                    static_cast<unsigned short>(size), near_offset(data));
    // DOS reports a full disk with the carry clear and fewer bytes in AX, so the count must be
    // compared as well.
    return !result.carry && result.ax == size;
}

void close_file(int handle) { dos_call(0x3E00, static_cast<unsigned short>(handle)); }

void make_directory(const char* name) { dos_call(0x3900, 0, 0, near_offset(name)); }

const char* command_tail() {
    const unsigned short segment = program_segment();
    unsigned length = far_read_byte(segment, tail_at);
    // The count byte can hold up to 255; cut to 126, the characters and the closing zero fit in
    // tail_text.
    if (length > tail_size - 2) length = tail_size - 2;
    for (unsigned i = 0; i < length; ++i)
        tail_text[i] = static_cast<char>(far_read_byte(segment, tail_at + 1 + i));
    tail_text[length] = '\0';
    return tail_text;
}

void write_screen_dump(const char* file_name) {
    const unsigned short segment = program_segment();
    unsigned at = 0;
    for (unsigned i = 0; i < tail_size; ++i) dump[at++] = far_read_byte(segment, tail_at + i);
    int row = 0, column = 0;
    bios_get_cursor(bios_video_state().page, &row, &column);
    dump[at++] = static_cast<unsigned char>(row);
    dump[at++] = static_cast<unsigned char>(column);
    // The BIOS keeps the offset of the displayed page at 0040:004E; reading from offset 0 instead
    // would dump page 0 even while another is shown.
    const unsigned short page_offset = far_read_word(0x40, 0x4E);
    for (unsigned i = 0; i < screen_bytes; ++i)
        dump[at++] = far_read_byte(text_memory, static_cast<unsigned short>(page_offset + i));
    int handle = create_file(file_name);
    if (handle < 0) return;
    write_file(handle, dump, at);
    close_file(handle);
}

int decimal_value(const char* text, int fallback) {
    if (*text < '0' || *text > '9') return fallback;
    int value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) value = value * 10 + (*text - '0');
    return value;
}

unsigned hexadecimal_value(const char* text) {
    unsigned value = 0;
    for (;; ++text) {
        const char c = *text;
        if (c >= '0' && c <= '9') value = value * 16 + (c - '0');
        else if (c >= 'A' && c <= 'F') value = value * 16 + (c - 'A' + 10);
        else if (c >= 'a' && c <= 'f') value = value * 16 + (c - 'a' + 10);
        else return value;
    }
}

void type_key(unsigned short key) {
    unsigned long a = 0x0500, c = key;
    asm volatile("int $0x16" : "+a"(a), "+c"(c) : : "memory", "cc");
}

int waiting_key() {
    unsigned long a = 0x0100;
    bool none;
    asm volatile("int $0x16" : "=@ccz"(none), "+a"(a) : : "memory", "cc");
    // The zero flag means an empty buffer. Otherwise AX holds scan code and character, so 2E03
    // comes back as 11779.
    return none ? -1 : static_cast<int>(a & 0xFFFF);
}

void end_program(int status) {
    dos_call(static_cast<unsigned short>(0x4C00 | (status & 0xFF)));
    // Function 4Ch does not return; the loop keeps the promise of [[noreturn]] for the compiler.
    for (;;) {
    }
}
