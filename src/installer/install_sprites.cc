#include <cstdio>

#include "common/buffers.h"
#include "common/texts.h"
#include "installer/installer.h"
#include "platform/host.h"
#include "screen/show_problem.h"
#include "screen/text_screen.h"
#include "screen/write_text.h"

namespace {

// A tool that failed may have left a half-built BALEM_FX.WAD. It was not
// there when the installation began, so removing it loses nothing, and the
// next run installs again instead of loading a broken file.
[[noreturn]] void report_failed_tool(int status) {
    host_remove_file(balem_fx_wad);
    std::snprintf(problem_text, sizeof problem_text, sprite_tool_failed_format,
                  status);
    show_problem();
}

}  // namespace

int install_sprites() {
    check_disk_space();

    write_text(credit_line);
    write_text(patience_text_1);
    write_text(patience_text_2);

    update_screen();
    int status = run_command(sprite_tool_command);
    if (status != 0) report_failed_tool(status);
    // The tool said it succeeded; if it built nothing, say so now rather
    // than after the key.
    check_file(balem_fx_wad);

    write_text(complete_text);
    write_text(future_text_1);
    write_text(future_text_2);
    write_text(press_key_text);

    update_screen();
    wait_for_key();
    return 1;
}
