#include "common/texts.h"
#include "installer/installer.h"
#include "platform/host.h"
#include "screen/text_screen.h"

void launch_game() {
    check_file(doom2_exe);
    check_file(doom2_wad);
    check_file(balem_fx_wad);
    check_file(balemire_wad);

    set_text_window(1, 1, 25, 80);
    set_text_position(21, 1);
    set_text_color(color_light_grey);
    set_background_color(color_black);

    update_screen();
    // The game's status is not the launcher's: whatever it gives back, and
    // whether it started at all, the exit line follows. A DOS game that this
    // system cannot run gets a panel that says what to install instead.
    const command_result game = host_run_command(game_command, nullptr, nullptr);
    if (game.outcome == command_dos_program) show_problem(dos_game_problem);
    exit_program_after_game();
}
