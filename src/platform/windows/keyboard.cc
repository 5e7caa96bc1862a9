// One key from standard input. On the console this reads key events the way
// the run-time's _getch does; Ctrl-C and Ctrl-Break end the program there
// (control_events.cc).

#include <windows.h>

#include "platform/host.h"
#include "platform/windows/console.h"
#include "platform/windows/control_events.h"

namespace {

HANDLE input = INVALID_HANDLE_VALUE;
DWORD user_mode;

constexpr int ctrl_c = 3;

// The second part of a two-part key, for the next wait; -1 for none.
int pending_second_part = -1;

bool is_modifier_or_lock(WORD key) {
    switch (key) {
        case VK_SHIFT: case VK_CONTROL: case VK_MENU:
        case VK_LSHIFT: case VK_RSHIFT: case VK_LCONTROL: case VK_RCONTROL:
        case VK_LMENU: case VK_RMENU: case VK_LWIN: case VK_RWIN:
        case VK_CAPITAL: case VK_NUMLOCK: case VK_SCROLL:
            return true;
        default:
            return false;
    }
}

// A key without a character that _getch gives as two parts: function keys,
// cursor keys and the editing block.
bool is_two_part_key(WORD key) {
    return (key >= VK_F1 && key <= VK_F12) || (key >= VK_PRIOR && key <= VK_DOWN) ||
           key == VK_INSERT || key == VK_DELETE || key == VK_CLEAR;
}

// The first byte of the key this event gives, or -1 when it gives none
// (a release, a lone Shift, Ctrl or Alt, and events other than keys).
int first_byte_of(const INPUT_RECORD& record) {
    if (record.EventType != KEY_EVENT) return -1;
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    if (!key.bKeyDown) return -1;
    if (key.uChar.AsciiChar != 0)
        return static_cast<unsigned char>(key.uChar.AsciiChar);
    if (is_modifier_or_lock(key.wVirtualKeyCode)) return -1;
    if (!is_two_part_key(key.wVirtualKeyCode)) return -1;
    unsigned scan = key.wVirtualScanCode;
    if (scan == 0) scan = MapVirtualKeyA(key.wVirtualKeyCode, MAPVK_VK_TO_VSC);
    pending_second_part = static_cast<int>(scan & 0xFF);
    return (key.dwControlKeyState & ENHANCED_KEY) ? 0xE0 : 0x00;
}

// The console input's mode for reading one key: without line input and
// echo one key press is one event, and Ctrl-C comes as a key of its own
// (processed input off).
DWORD key_mode_of(DWORD mode) {
    return mode & ~(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT |
                    ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT);
}

// The first byte of the next key read from the console input CONSOLE_INPUT
// (first_byte_of), or -1 when it cannot be read.
int next_key(HANDLE console_input) {
    for (;;) {
        INPUT_RECORD record;
        DWORD count = 0;
        if (!ReadConsoleInputA(console_input, &record, 1, &count)) return -1;
        const int key = count != 0 ? first_byte_of(record) : -1;
        if (key >= 0) return key;
    }
}

int wait_on_console() {
    // Keys typed before the wait stay in the queue and count. Ctrl-C ends
    // the program here, on this thread; Ctrl-Break and a console that is
    // closed come to the control handler, which does the same.
    control_events_at_key_wait(input, user_mode);
    SetConsoleMode(input, key_mode_of(user_mode));
    const int key = next_key(input);
    if (key == ctrl_c) control_events_end_at_key_wait();
    control_events_key_wait_over();
    SetConsoleMode(input, user_mode);
    return key;
}

}  // namespace

void console_wait_for_any_key(HANDLE console_input) {
    DWORD mode = 0;
    const bool has_mode = GetConsoleMode(console_input, &mode) != 0;
    // Ctrl-C is one of the keys.
    if (has_mode) SetConsoleMode(console_input, key_mode_of(mode));
    next_key(console_input);
    if (has_mode) SetConsoleMode(console_input, mode);
}

int host_wait_for_key() {
    if (pending_second_part >= 0) {
        int second = pending_second_part;
        pending_second_part = -1;
        return second;
    }
    input = GetStdHandle(STD_INPUT_HANDLE);
    if (input == INVALID_HANDLE_VALUE || input == nullptr) return host_no_key;
    if (GetConsoleMode(input, &user_mode)) return wait_on_console();

    // A file or a pipe: one byte as it is, without the run-time's text mode.
    unsigned char byte;
    DWORD count = 0;
    if (!ReadFile(input, &byte, 1, &count, nullptr) || count == 0) return host_no_key;
    return byte;
}
