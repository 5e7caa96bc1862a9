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

struct setup {
    // Made in the game directory: DOOM2.EXE and DEUSF.EXE as the stand-ins,
    // everything else as a small data file.
    std::vector<std::string> files = {"BALEMIRE.WAD", "BSPRITES.WAD", "DEUSF.EXE",
                                      "DOOM2.EXE", "DOOM2.WAD"};
    std::vector<std::string> directories;  // made as directories
    int free_megabytes = 10;               // mount -freesize
    std::vector<std::string> environment;  // "NAME=value", set before the run
    std::string key = "y";                 // standard input of the launcher
    bool redirect_output = true;           // standard output to E:\OUT.TXT
    bool dump_at_key_wait = false;         // KEYDUMP.COM resident first
    // Run instead of the launcher, e.g. the stand-in game from the prompt.
    std::string program = "BALEMIRE.COM";
};

struct result {
    bool finished = false;  // DOSBox ended by itself within the limit
    std::string log;        // what DOSBox printed
    screen_dump before, tool, key_wait, game, after;
    std::string output;                     // E:\OUT.TXT
    std::string memory_report;  // the stand-in game's E:\MEMORY.TXT
    // The game directory afterwards: each name with its contents, or
    // "<directory>".
    std::map<std::string, std::string> game_files;
    std::vector<std::string> game_names() const;
};

// The bytes free that DOSBox reports for mount -freesize N: whole clusters
// of 127 sectors of 512 bytes.
long long free_bytes_for(int megabytes);

// The size of a file, -1 when there is none.
long long file_size(const std::string& path);

// Runs the case in a fresh directory of its own and removes it afterwards.
result run(const setup& how);

}  // namespace dosbox
