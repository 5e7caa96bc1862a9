// A stand-in for the sprite tool DEUSF.EXE under DOSBox. Run as
// "deusf -sprite -add IN.WAD OUT.WAD", it dumps its command tail, the
// cursor and the screen to E:\DEUSF.DMP, writes a line to standard output
// (which the interpreter's redirection should send to NULL), and writes
// OUT.WAD as the smallest sprite build (smallest_build.h). The
// environment steers it:
//   TOOLSTAT=N  fail halfway, as the real tool can: OUT.WAD gets only the
//               first 4 bytes of its header, and the exit status is N;
//   TOOLMAKE=0  build nothing (and end with TOOLSTAT, 0 by default);
//   TOOLMAKE=D  make a directory of OUT.WAD's name instead;
//   TOOLMAKE=E  make OUT.WAD empty, as a full disk leaves it;
//   TOOLMAKE=H  give OUT.WAD only the first 4 bytes of its header and end
//               with TOOLSTAT, as a tool that stopped half-way and said
//               nothing of it;
//   TOOLKEYS=1  type Ctrl-C and "x" into the BIOS's keyboard buffer, as a
//               user would while the tool runs;
//   TOOLWAIT=1  after the first 4 bytes of OUT.WAD, wait for a key, asking
//               DOS whether one is there (function 0Bh, which acts on a
//               Ctrl-C), then take it and go on.

#include "platform/dos/dos_call.h"
#include "platform/dos/environment.h"
#include "smallest_build.h"
#include "stand_in.h"

namespace {

// Copies the next blank-separated word of the text into word; false at the end.
bool next_word(const char** text, char* word, int size) {
    const char* at = *text;
    while (*at == ' ') ++at;
    int length = 0;
    for (; *at != ' ' && *at != '\0'; ++at)
        if (length < size - 1) word[length++] = *at;
    word[length] = '\0';
    *text = at;
    return length > 0;
}

bool same(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) ++a, ++b;
    return *a == *b;
}

}  // namespace

int main() {
    write_screen_dump("E:\\DEUSF.DMP");
    static const char said[] = "stand-in sprite tool\r\n";
    write_file(1, said, sizeof said - 1);

    char value[16];
    int status = environment_value("TOOLSTAT", value, sizeof value) ? decimal_value(value, 0) : 0;
    char make = environment_value("TOOLMAKE", value, sizeof value) ? value[0] : '1';

    // The file to build is the word after "-add IN.WAD", also when the
    // tool is started as the interpreter, with "/c deusf" before it.
    const char* tail = command_tail();
    char word[16];
    char output[16] = "";
    while (next_word(&tail, word, sizeof word)) {
        if (!same(word, "-add")) continue;
        if (next_word(&tail, word, sizeof word)) next_word(&tail, output, sizeof output);
        break;
    }

    if (environment_value("TOOLKEYS", value, sizeof value)) {
        type_key(0x2E03);
        type_key(0x2D78);
    }
    const bool wait = environment_value("TOOLWAIT", value, sizeof value);

    if (make == 'D' && output[0] != '\0') make_directory(output);
    if (make != '0' && make != 'D' && output[0] != '\0') {
        const char* const built = smallest_sprite_build;
        int handle = create_file(output);
        if (handle >= 0) {
            const unsigned first = make == 'E' ? 0 : 4;
            write_file(handle, built, first);
            if (wait) {
                while ((dos_call(0x0B00).ax & 0xFF) == 0) {
                }
                dos_call(0x0800);
            }
            if (status == 0 && make != 'E' && make != 'H')
                write_file(handle, built + 4, smallest_sprite_build_size - 4);
            close_file(handle);
        }
    }
    end_program(status);
}
