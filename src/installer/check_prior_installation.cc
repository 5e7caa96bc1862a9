#include "common/buffers.h"
#include "common/format.h"
#include "common/texts.h"
#include "installer/installer.h"
#include "platform/host.h"
#include "screen/draw_box.h"
#include "screen/text_screen.h"
#include "screen/write_text.h"

namespace {

// How long a first run waits for the lock at most, in slices of
// lock_wait_slice_milliseconds: ten seconds for a file of the lock's name
// that this user cannot open, since another user's launcher has installed
// well within them; five minutes for a lock that a running launcher holds,
// far longer than an installation takes.
constexpr int unopenable_lock_slices = 10 * 1000 / lock_wait_slice_milliseconds;
constexpr int taken_lock_slices = 5 * 60 * 1000 / lock_wait_slice_milliseconds;

[[noreturn]] void start_installed_game() {
    write_text(installed_text_1);
    write_text(installed_text_2);
    launch_game();
}

// The panel names the lock's file, which the user is to remove.
[[noreturn]] void report_lock_file(const char* format) {
    host_unlock_installation();
    format_text(problem_text, problem_text_size, format, host_lock_file());
    show_problem(problem_text);
}

// Another launcher may be installing in this directory right now. This one
// says that it waits for it, with its screen up to date, and looks again
// every slice: so only one of them ever runs the sprite tool, and a whole
// BALEM_FX.WAD that appears meanwhile (the other's, or what the tool of a
// killed launcher finished) is played at once. No wait is for ever: what
// no launcher made, another user's file that stays, and a lock kept too
// long each end the run with a panel.
void lock_installation() {
    lock_outcome lock = host_lock_installation(false);
    if (lock == lock_held) return;
    if (lock == lock_not_a_file) report_lock_file(lock_not_a_file_format);
    write_text(waiting_text);
    update_screen();
    for (int slices = 1;; ++slices) {
        lock = host_lock_installation(true);
        if (lock == lock_held) return;
        if (lock == lock_not_a_file) report_lock_file(lock_not_a_file_format);
        if (host_check_wad(balem_fx_wad) == wad_whole) {
            host_unlock_installation();
            start_installed_game();
        }
        if (lock == lock_unopenable && slices >= unopenable_lock_slices)
            report_lock_file(lock_left_format);
        if (slices >= taken_lock_slices) {
            host_unlock_installation();
            show_problem(lock_kept_problem);
        }
    }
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
