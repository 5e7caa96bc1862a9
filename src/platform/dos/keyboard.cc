// One key from standard input. From the keyboard: the keys typed before
// the wait (while the sprite tool ran, say) are thrown away first, then
// function 08h reads the key, and function 07h the second byte of a key
// with a two-part code (F1 gives 0 and its scan code): 07h does not act on
// Ctrl-C, so a second byte 03h (Ctrl+2 gives 0 and 03h) is a key's like any
// other, and only Ctrl-C and Ctrl-Break end the program; while it waits,
// standard output goes to NUL, so that DOS's "^C" for a Ctrl-C lands
// nowhere, and a Ctrl-C or Ctrl-Break that DOS notices ends the program in
// the break handler (interrupts.cc). From a file or another device: one
// byte, function 3Fh; none at its end. A Ctrl-C (03h) that comes back as a
// key, where DOS did not act on it (DOSBox 0.74, a file), ends the program
// the same way: it is never taken for the key.

#include "platform/dos/dos_call.h"
#include "platform/dos/interrupts.h"
#include "platform/host.h"

namespace {

constexpr unsigned short read_key = 0x0800;
constexpr unsigned short read_key_unchecked = 0x0700;
constexpr unsigned short console_input = 0x0600;
constexpr unsigned short device_information = 0x4400;
constexpr unsigned short duplicate_handle = 0x4500;
constexpr unsigned short force_duplicate = 0x4600;
constexpr unsigned short open_for_writing = 0x3D01;
constexpr unsigned short close_file = 0x3E00;
constexpr unsigned short read_file = 0x3F00;
constexpr unsigned short standard_input = 0;
constexpr unsigned short standard_output = 1;
constexpr int ctrl_c = 3;

bool is_keyboard(unsigned short handle) {
    dos_registers info = dos_call(device_information, handle);
    // A character device that is the console's input.
    return !info.carry && (info.dx & 0x81) == 0x81;
}

// Function 06h with DL = FFh takes a waiting key without waiting and without
// acting on Ctrl-C; the zero flag says that none was waiting.
void throw_typed_keys_away() {
    for (int taken = 0; taken < 64; ++taken) {
        unsigned long a = console_input, d = 0xFF;
        bool none;
        asm volatile("int $0x21" : "=@ccz"(none), "+a"(a), "+d"(d) : : "memory", "cc");
        if (none) return;
    }
}

// Standard output on NUL for the wait; -1 when it stays as it is.
int quiet_standard_output() {
    static const char nul[] = "NUL";
    dos_registers saved = dos_call(duplicate_handle, standard_output);
    if (saved.carry) return -1;
    dos_registers opened = dos_call(open_for_writing, 0, 0, near_offset(nul));
    if (opened.carry) {
        dos_call(close_file, saved.ax);
        return -1;
    }
    dos_call(force_duplicate, opened.ax, standard_output);
    dos_call(close_file, opened.ax);
    return saved.ax;
}

void give_standard_output_back(int saved) {
    if (saved < 0) return;
    dos_call(force_duplicate, static_cast<unsigned short>(saved), standard_output);
    dos_call(close_file, static_cast<unsigned short>(saved));
}

int wait_on_keyboard() {
    throw_typed_keys_away();
    const int saved = quiet_standard_output();
    break_ends_program = 1;
    const int key = dos_call(read_key).ax & 0xFF;
    if (key == 0) dos_call(read_key_unchecked);
    break_ends_program = 0;
    give_standard_output_back(saved);
    if (key == ctrl_c) end_by_break();
    return key;
}

}  // namespace

int host_wait_for_key() {
    if (is_keyboard(standard_input)) return wait_on_keyboard();
    unsigned char byte = 0;
    dos_registers got = dos_call(read_file, standard_input, 1, near_offset(&byte));
    if (got.carry || got.ax == 0) return host_no_key;
    if (byte == ctrl_c) end_by_break();
    return byte;
}
