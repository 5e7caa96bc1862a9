// One run of the DOS launcher in DOSBox without a display: a game directory
// made for the case and mounted as C:, the DOS test programs as D:, a
// directory for what the stand-ins dump as E:, and a configuration whose
// [autoexec] runs the launcher between two dumps of the screen.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace dosbox {

// The text screen and the cursor at one moment, as the DOS test programs
// dump them, with the command tail of the program that dumped it.
struct screen_dump {
    bool present = false;
    std::string tail;            // without its count and carriage return
    int cursor_row = 0;          // from 1
    int cursor_column = 0;       // from 1
    unsigned char cells[25][80][2] = {};  // character, attribute
    std::string row(int row) const;       // the characters of a row, code page 437
};

// The emulators the cases run in: Debian's DOSBox 0.74, and DOSBox-X as the
// npm package "emulators" (js-dos's engine) runs it in node, driven by
// tests/dos/dosbox_x_driver.js.
enum emulator { dosbox_074, dosbox_x };

struct setup {
    emulator machine = dosbox_074;
    std::string cpu_type;  // DOSBox-X's cputype, e.g. "8086"; empty: its default
    // Made in the game directory: DOOM2.EXE and DEUSF.EXE as the stand-ins,
    // everything else as a small data file.
    std::vector<std::string> files = {"BALEMIRE.WAD", "BSPRITES.WAD", "DEUSF.EXE",
                                      "DOOM2.EXE", "DOOM2.WAD"};
    std::vector<std::string> directories;  // made as directories
    // Made in the game directory with exactly these bytes.
    std::map<std::string, std::string> contents;
    int free_megabytes = 10;               // mount -freesize
    bool read_only_game = false;           // the game directory mounted -ro (DOSBox-X)
    std::vector<std::string> environment;  // "NAME=value", set before the run
    std::string key = "y";                 // standard input of the launcher
    bool redirect_output = true;           // standard output to E:\OUT.TXT
    bool dump_at_key_wait = false;         // KEYDUMP.COM resident first
    // Not empty: standard input is the keyboard, and KEYDUMP.COM types
    // these keys at the key wait (scan code and character in hexadecimal,
    // "1579" for y, "2E03" for Ctrl-C, "3B00" for F1).
    std::string typed_at_key_wait;
    // DOSBox-X only: keys that node sends as key presses once the key wait
    // or the sprite tool has started ("ctrl-c", "ctrl-break", "ctrl-2",
    // "y", "f1").
    std::string pressed_at_key_wait, pressed_at_tool;
    std::string video_mode;     // hexadecimal, set by SETMODE.COM before the launcher
    int leave_kilobytes = 0;    // not 0: LEAVEMEM.COM leaves only this much free
    bool dumps = true;          // SCRDUMP.COM before and after (they need a 386)
    // Run instead of the launcher, e.g. the stand-in game from the prompt.
    std::string program = "BALEMIRE.COM";
};

struct result {
    bool finished = false;  // DOSBox ended by itself within the limit
    std::string log;        // what DOSBox printed
    screen_dump before, tool, key_wait, game, after;
    std::string output;                     // E:\OUT.TXT
    std::string memory_report;  // the stand-in game's E:\MEMORY.TXT
    std::string error_level;    // the launcher's ERRORLEVEL: "0", or "1" for 1 and above
    // The game directory afterwards: each name with its contents, or
    // "<directory>".
    std::map<std::string, std::string> game_files;
    std::vector<std::string> game_names() const;
    // DOSBox-X only: how often the case was run again after the engine's
    // own crash, at most nine times.
    int engine_crashes = 0;
};

// The bytes free that the emulator reports for mount -freesize N: in
// DOSBox 0.74 whole clusters of 127 sectors of 512 bytes, in DOSBox-X
// N MiB exactly.
long long free_bytes_for(emulator machine, int megabytes);

// The size of a file, -1 when there is none.
long long file_size(const std::string& path);

// Whether the emulator can run here; a message saying what is missing
// where it cannot.
bool available(emulator machine, std::string* missing);

// Runs the case in a fresh directory of its own and removes it afterwards.
// A DOSBox-X run whose engine crashed by itself is run again, each time
// said on standard error with the driver's line for it.
result run(const setup& how);

// The DOSBox-X driver's line that says its engine crashed by itself, when
// the run ended with the driver's mark of that: exit status 75 (STATUS as
// std::system gives it) and that line at the start of a line of LOG. ""
// for every other run, also one with only one of the two.
std::string engine_crash(int status, const std::string& log);

}  // namespace dosbox
