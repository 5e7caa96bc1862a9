// Hands the POSIX host's terminal one screen, as the screen layer would, and
// ends: for the tests of the exact bytes it writes.
//   terminal_probe sample    a few cells: both ends of a row, the last column,
//                            the last cell, four colours, a blink
//   terminal_probe full      every cell, each in another colour than the one
//                            before it: far more bytes than one buffer holds

#include <cstring>

#include "platform/host.h"

namespace {

screen_cell cells[screen_rows][screen_columns];
bool changed[screen_rows][screen_columns];

void put(int row, int column, unsigned char character, unsigned char attribute) {
    cells[row - 1][column - 1] = screen_cell{character, attribute, true};
    changed[row - 1][column - 1] = true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    if (std::strcmp(argv[1], "sample") == 0) {
        put(1, 1, 'A', 0x1E);
        put(1, 2, 'B', 0x1E);
        put(2, 79, 0xCD, 0x1E);
        put(2, 80, 0xBB, 0x4F);
        put(25, 80, 0xC9, 0x9F);
    } else if (std::strcmp(argv[1], "full") == 0) {
        for (int row = 1; row <= screen_rows; ++row)
            for (int column = 1; column <= screen_columns; ++column)
                put(row, column, static_cast<unsigned char>('A' + (row + column) % 26),
                    (row + column) % 2 ? 0x1E : 0x4F);
    } else {
        return 2;
    }
    host_update_terminal(screen_update{cells, changed, 24, 10, nullptr, 0, 0});
    return 0;
}
