#include "platform/windows/control_events.h"

#include "platform/host.h"
#include "platform/windows/console.h"

namespace {

// after_command: the command has ended and the program judges and cleans
// up what it left, which takes no time a user could wait out; a Ctrl-C
// that the console hands on late (Wine does so on a loaded machine) is the
// command's and must not end the program before it has cleaned up.
enum program_state : LONG { elsewhere, at_key_wait, running_command, after_command };

volatile LONG state = elsewhere;
volatile LONG ending_event = 0;
// A Ctrl-C or Ctrl-Break came while the command ran.
volatile LONG broken_off = 0;
HANDLE key_input = INVALID_HANDLE_VALUE;
DWORD key_user_mode = 0;
bool installed = false;

// The cursor on the exit line's row, below the welcome box and the panel,
// so that the prompt that follows overwrites neither.
void place_cursor_below_the_box() { console_place_cursor(ended_cursor_row, ended_cursor_column); }

// The key wait gives the mode back, puts the cursor below the box and ends
// the program as the system's own handler ends it after a Ctrl-C.
[[noreturn]] void end_at_key_wait() {
    SetConsoleMode(key_input, key_user_mode);
    place_cursor_below_the_box();
    ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

// Runs on a thread of its own that the system starts for each event.
BOOL WINAPI on_control_event(DWORD event) {
    if (InterlockedCompareExchange(&state, elsewhere, at_key_wait) == at_key_wait)
        end_at_key_wait();
    if (state == after_command && (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT)) {
        InterlockedExchange(&broken_off, 1);  // handed on late: the command's
        return TRUE;
    }
    if (state != running_command) return FALSE;
    // The command got the event as well; the program waits for it to end.
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        InterlockedExchange(&broken_off, 1);
        return TRUE;
    }
    // When this handler returns, the system ends the program at once; the
    // waiting thread cleans up after the command and ends it first.
    InterlockedExchange(&ending_event, static_cast<LONG>(event));
    Sleep(INFINITE);
    return TRUE;
}

void install() {
    if (installed) return;
    installed = SetConsoleCtrlHandler(on_control_event, TRUE) != 0;
}

}  // namespace

void control_events_at_key_wait(HANDLE input, DWORD user_mode) {
    install();
    key_input = input;
    key_user_mode = user_mode;
    InterlockedExchange(&state, at_key_wait);
}

void control_events_end_at_key_wait() {
    if (InterlockedCompareExchange(&state, elsewhere, at_key_wait) == at_key_wait)
        end_at_key_wait();
    // The handler is ending the program already.
    for (;;) Sleep(INFINITE);
}

void control_events_key_wait_over() {
    InterlockedCompareExchange(&state, elsewhere, at_key_wait);
}

void control_events_command_starts() {
    install();
    InterlockedExchange(&broken_off, 0);
    InterlockedExchange(&state, running_command);
}

bool control_events_command_broken_off() {
    return InterlockedCompareExchange(&broken_off, 0, 0) != 0;
}

DWORD control_events_command_ended() {
    InterlockedExchange(&state, after_command);
    return static_cast<DWORD>(InterlockedCompareExchange(&ending_event, 0, 0));
}
