// Dumps the text screen and the cursor, as the stand-ins do, to the file
// named on the command line: run before and after the launcher.

#include "stand_in.h"

int main() {
    const char* name = command_tail();
    while (*name == ' ') ++name;
    write_screen_dump(name);
    end_program(0);
}
