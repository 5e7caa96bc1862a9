#include <cstdio>

#include "common/buffers.h"
#include "common/texts.h"
#include "installer/installer.h"
#include "platform/host.h"
#include "screen/show_problem.h"
#include "screen/text_screen.h"
#include "screen/write_text.h"

namespace {

[[noreturn]] void report(const char* problem) {
    copy_text(problem_text, problem_text_size, problem);
    show_problem();
}

// The shell's "> NULL" follows links: through a symbolic or a hard link it
// would overwrite a file elsewhere, even outside the game directory. Such a
// NULL stops the installation before anything is written.
void check_tool_output_file() {
    if (host_plain_file_or_absent(tool_output_file) != 1)
        report(tool_output_not_plain_problem);
}

// A tool that failed may have left a half-built BALEM_FX.WAD. It was not
// there when the installation began, and the installation lock kept every
// other launcher out since, so removing it loses nothing, and the next run
// installs again instead of loading a broken file.
void remove_what_a_failed_tool_left(int status) {
    if (status > 0) host_remove_file(balem_fx_wad);
}

[[noreturn]] void report_failed_tool(int status) {
    if (status == -1) report(sprite_tool_not_started_problem);
    std::snprintf(problem_text, sizeof problem_text, sprite_tool_failed_format,
                  status);
    show_problem();
}

}  // namespace

int install_sprites() {
    check_disk_space();
    check_tool_output_file();

    write_text(credit_line);
    write_text(patience_text_1);
    write_text(patience_text_2);

    update_screen();
    int status = run_command(sprite_tool_command);
    // Also when a hang-up or a termination request ended the tool: the
    // program then ends here, as the signal asks.
    remove_what_a_failed_tool_left(status);
    host_command_done();
    if (status != 0) report_failed_tool(status);
    // The tool said it succeeded; if it built nothing, say so now rather
    // than after the key.
    check_file(balem_fx_wad);
    host_unlock_installation();

    write_text(complete_text);
    write_text(future_text_1);
    write_text(future_text_2);
    write_text(press_key_text);

    update_screen();
    wait_for_key();
    return 1;
}
