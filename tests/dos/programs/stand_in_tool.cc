// A stand-in for the sprite tool DEUSF.EXE under DOSBox. Run as
// "deusf -sprite -add IN.WAD OUT.WAD", it dumps its command tail, the
// cursor and the screen to E:\DEUSF.DMP, writes a line to standard output
// (which the interpreter's redirection should send to NULL), and writes
// OUT.WAD as a small empty PWAD. The environment steers it:
//   TOOLSTAT=N  fail halfway, as the real tool can: OUT.WAD gets only the
//               first 4 bytes of its header, and the exit status is N;
//   TOOLMAKE=0  build nothing (and end with TOOLSTAT, 0 by default).

#include "platform/dos/environment.h"
#include "stand_in.h"

int main() {
    write_screen_dump("E:\\DEUSF.DMP");
    static const char said[] = "stand-in sprite tool\r\n";
    write_file(1, said, sizeof said - 1);

    char value[16];
    int status = environment_value("TOOLSTAT", value, sizeof value) ? decimal_value(value, 0) : 0;
    bool build = !environment_value("TOOLMAKE", value, sizeof value) || value[0] != '0';

    // The last word of the tail is the file to build.
    const char* tail = command_tail();
    const char* last = tail;
    for (const char* at = tail; *at != '\0'; ++at)
        if (*at == ' ' && at[1] != ' ' && at[1] != '\0') last = at + 1;
    char output[16];
    int length = 0;
    while (last[length] != '\0' && last[length] != ' ' && length < 15) {
        output[length] = last[length];
        ++length;
    }
    output[length] = '\0';

    if (build && length > 0) {
        static const unsigned char empty_pwad[12] = {'P', 'W', 'A', 'D', 0, 0, 0, 0, 12, 0, 0, 0};
        int handle = create_file(output);
        if (handle >= 0) {
            write_file(handle, empty_pwad, status != 0 ? 4 : sizeof empty_pwad);
            close_file(handle);
        }
    }
    end_program(status);
}
