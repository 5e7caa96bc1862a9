// Checks that the peer shell script shows what the launcher shows in a later
// run: both run in a pseudo-terminal read back through libvterm (the test
// suite's terminal harness), and every cell of the 80x25 screen is compared,
// text and colours, and the cursor. Writes a paragraph of bench/README.md;
// exits with 3 when the screens differ.
//   screen_check BALEMIRE PEER_SCRIPT

#include <sys/wait.h>

#include <iostream>
#include <string>
#include <vector>

#include "support.h"
#include "terminal_session.h"

namespace {

// Colours are given as palette indexes, and attributes appear only when set: a bold A in colour 7
// on 1 reads "`A` colours 7 on 1, bold".
std::string describe(const harness::Cell& c) {
    return "`" + c.text + "` colours " + std::to_string(c.fg_index) + " on " +
           std::to_string(c.bg_index) + (c.blink ? ", blinking" : "") + (c.bold ? ", bold" : "") +
           (c.reverse ? ", reverse" : "");
}

// Palette indexes and RGB values must both agree, so the same shade reached by a different index
// counts as a difference.
bool same(const harness::Cell& a, const harness::Cell& b) {
    return a.text == b.text && a.fg_index == b.fg_index && a.bg_index == b.bg_index &&
           a.fg_rgb == b.fg_rgb && a.bg_rgb == b.bg_rgb && a.blink == b.blink && a.bold == b.bold &&
           a.reverse == b.reverse && a.underline == b.underline && a.italic == b.italic;
}

}  // namespace

// Exit codes: 0 for equal screens and two clean exits, 1 for an error, 2 for missing arguments, 3
// for a difference or a program that did not exit with 0.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: screen_check BALEMIRE PEER_SCRIPT\n";
        return 2;
    }
    try {
        bench::game_directory game({"DOOM2.EXE", "DOOM2.WAD", "BALEMIRE.WAD", "BALEM_FX.WAD"});
        // The game is the system's `true`, which draws nothing and succeeds at once, so what
        // remains on the screen comes from the program under test.
        game.link("DOOM2", bench::program_path("true"));
        // One set of options serves both sessions and only the program changes, so directory and
        // environment cannot cause a difference.
        harness::Options options;
        options.directory = game.game();
        options.set_env = {{"LC_ALL", "C.UTF-8"},
                           {"TERM", "xterm-256color"},
                           {"PATH", game.root() + "/bin:/usr/local/bin:/usr/bin:/bin"}};
        options.unset_env = {"COLORTERM", "LANG"};

        options.program = bench::absolute(argv[1]);
        harness::Session launcher(options);
        launcher.start();
        // The first program has ended before the second starts, so they do not use the game
        // directory at the same time.
        int launcher_status = launcher.wait_exit();
        options.program = bench::absolute(argv[2]);
        harness::Session peer(options);
        peer.start();
        int peer_status = peer.wait_exit();

        std::vector<std::string> differences;
        // Rows and columns count from 1 in the harness.
        for (int row = 1; row <= 25; ++row)
            for (int column = 1; column <= 80; ++column) {
                harness::Cell a = launcher.cell(row, column), b = peer.cell(row, column);
                if (!same(a, b))
                    differences.push_back("row " + std::to_string(row) + " column " +
                                          std::to_string(column) + ": " + describe(a) +
                                          " against " + describe(b));
            }
        // A cursor that is off in row, column or both adds a single entry.
        if (launcher.cursor_row() != peer.cursor_row() ||
            launcher.cursor_column() != peer.cursor_column())
            differences.push_back("the cursor");
        bool both_ended_well = WIFEXITED(launcher_status) && WEXITSTATUS(launcher_status) == 0 &&
                               WIFEXITED(peer_status) && WEXITSTATUS(peer_status) == 0;

        // Equal screens are not enough: two programs that failed with the same picture must not
        // pass.
        if (differences.empty() && both_ended_well) {
            std::cout << "The peer script shows the same screen as the launcher's later run: "
                         "all 80x25 cells, text and colours, and the cursor, compared through "
                         "libvterm (`bench/screen_check.cc`).\n\n";
            return 0;
        }
        // The count may be 0 here, when the screens agree but an exit status was bad.
        std::cout << "**The peer script does not show the same screen as the launcher** ("
                  << differences.size() << " differences"
                  << (both_ended_well ? "" : "; one of them did not exit with 0") << "):\n\n";
        // At most ten are listed, since a shifted screen can give up to 2,001 entries: 2,000 cells
        // and the cursor.
        for (size_t i = 0; i < differences.size() && i < 10; ++i)
            std::cout << "- " << differences[i] << "\n";
        std::cout << "\n";
        return 3;
    } catch (const std::exception& error) {
        std::cerr << "screen_check: " << error.what() << "\n";
        return 1;
    }
}
