// What the launcher sets up before main, called by the start-up code: a
// text mode to draw in, and its handlers of Ctrl-C and critical errors.

#include "platform/dos/interrupts.h"
#include "platform/dos/screen.h"

extern "C" void program_setup() {
    choose_text_mode();
    take_interrupts();
}
