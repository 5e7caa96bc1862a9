#include "common/texts.h"
#include "installer/installer.h"
#include "platform/host.h"
#include "screen/draw_box.h"
#include "screen/text_screen.h"
#include "screen/write_text.h"

namespace {

// Another launcher may be installing in this directory right now. This one
// says that it waits for it, with its screen up to date, and then looks
// again; so only one of them ever runs the sprite tool.
void lock_installation() {
    if (host_lock_installation(false)) return;
    write_text(waiting_text);
    update_screen();
    host_lock_installation(true);
}

[[noreturn]] void start_installed_game() {
    write_text(installed_text_1);
    write_text(installed_text_2);
    launch_game();
}

}  // namespace

int check_prior_installation() {
    draw_box(20, 5, 60, 15, color_blue, color_light_cyan);
    set_text_position(5, 27);
    write_text(welcome_title);
    set_text_color(color_light_grey);
    set_text_window(6, 22, 14, 58);
    write_text(line_end_text);
    write_text(checking_prior_text);

    // Only a whole BALEM_FX.WAD counts as an installation: one that was cut
    // short (a power cut, a tool that failed) would stop the game. A later
    // run takes no lock; a first run looks again under the lock, since
    // another launcher may have installed meanwhile.
    if (host_check_wad(balem_fx_wad) == wad_whole) start_installed_game();
    lock_installation();
    const wad_state state = host_check_wad(balem_fx_wad);
    if (state == wad_whole) {
        host_unlock_installation();
        start_installed_game();
    }
    // The lock stays held until the installation is over.
    if (state == wad_not_whole) {
        write_text(broken_installation_text_1);
        write_text(broken_installation_text_2);
    } else {
        write_text(not_installed_text_1);
        write_text(not_installed_text_2);
    }
    return 1;
}
