#include "common/texts.h"
#include "installer/installer.h"
#include "platform/host.h"
#include "screen/draw_box.h"
#include "screen/text_screen.h"
#include "screen/write_text.h"

namespace {

// Another launcher may be installing in this directory right now. This one
// waits for it, with its screen up to date, and then finds the add-on
// installed; so only one of them ever runs the sprite tool.
void lock_installation() {
    if (host_lock_installation(0) == 1) return;
    update_screen();
    host_lock_installation(1);
}

}  // namespace

int check_prior_installation() {
    draw_box(20, 5, 60, 15, 1, 11);
    set_text_position(5, 27);
    write_text(welcome_title);
    set_text_color(7);
    set_text_window(6, 22, 14, 58);
    write_text(line_end_text);
    write_text(checking_prior_text);

    // Only the entry's existence counts; a failure to look means "absent".
    // Absent, the lock stays held until the installation is over.
    lock_installation();
    int error_number = 0;
    if (host_file_exists(balem_fx_wad, &error_number) != 1) {
        write_text(not_installed_text_1);
        write_text(not_installed_text_2);
        return 1;
    }
    host_unlock_installation();
    write_text(installed_text_1);
    write_text(installed_text_2);
    launch_game();
}
