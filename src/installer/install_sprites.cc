#include "common/buffers.h"
#include "common/format.h"
#include "common/texts.h"
#include "installer/installer.h"
#include "platform/host.h"
#include "screen/text_screen.h"
#include "screen/write_text.h"

namespace {

[[noreturn]] void report(const char* problem) {
    copy_text(problem_text, problem_text_size, problem);
    show_problem(problem_text);
}

[[noreturn]] void report_not_writable(const char* what, int error_number) {
    format_text(problem_text, problem_text_size, not_writable_format, error_number, what);
    show_problem(problem_text);
}

// The tool writes BALEM_FX.WAD and its output file in the game directory:
// a directory that cannot be written stops the installation before
// anything runs, with its own panel rather than the tool's failure.
void check_directory_writable() {
    int error_number = 0;
    if (!host_directory_writable(&error_number))
        report_not_writable(not_writable_directory, error_number);
}

// The interpreter's "> NULL" follows links: through a symbolic or a hard
// link it would overwrite a file elsewhere, even outside the game
// directory. Such a NULL stops the installation before anything is written.
void check_tool_output_file() {
    if (!host_plain_file_or_absent(tool_output_file)) report(tool_output_not_plain_problem);
}

// What a tool left when it failed or was stopped, or a BALEM_FX.WAD that is
// not whole, would be taken for an installation by every later run. There
// was no whole one when the installation began, and the installation lock
// kept every other launcher out since, so removing it loses nothing; one
// that cannot be removed is named in a panel, so that the user removes it.
void remove_failed_build() {
    int error_number = 0;
    if (host_remove_file(balem_fx_wad, &error_number) != removal_failed) return;
    format_text(problem_text, problem_text_size, broken_build_kept_format, error_number);
    show_problem(problem_text);
}

// What the tool built; one that is not whole goes.
wad_state keep_only_a_whole_build() {
    const wad_state state = host_check_wad(balem_fx_wad);
    if (state == wad_not_whole) remove_failed_build();
    return state;
}

// For a request to end the program that came while the tool ran: the
// program is ending, so there is no panel to show; the removal is tried.
void clean_up_after_stopped_tool() {
    int error_number = 0;
    host_remove_file(balem_fx_wad, &error_number);
}

[[noreturn]] void report_tool_not_started(int error_number) {
    format_text(problem_text, problem_text_size, interpreter_not_started_format, error_number);
    show_problem(problem_text);
}

[[noreturn]] void report_failed_tool(int status) {
    format_text(problem_text, problem_text_size, sprite_tool_failed_format, status,
                tool_messages_row);
    show_problem(problem_text);
}

// The tool said it succeeded and left no whole BALEM_FX.WAD: nothing at
// all, or a file that is no whole sprite build (removed already).
[[noreturn]] void report_no_build(wad_state built) {
    format_text(problem_text, problem_text_size, no_build_format,
                built == wad_absent ? "" : no_build_whole, tool_messages_row);
    show_problem(problem_text);
}

}  // namespace

int install_sprites() {
    check_disk_space();
    check_directory_writable();
    check_tool_output_file();

    write_text(credit_line);
    write_text(patience_text_1);
    write_text(patience_text_2);

    update_screen();
    const command_result tool =
        host_run_command(sprite_tool_command, tool_output_file, clean_up_after_stopped_tool);
    if (tool.outcome == command_output_refused) report(tool_output_not_plain_problem);
    if (tool.outcome == command_output_unwritable)
        report_not_writable(not_writable_tool_output, tool.error_number);
    if (tool.outcome == command_not_started) report_tool_not_started(tool.error_number);
    if (tool.outcome == command_dos_program) report(dos_tool_problem);
    // Whatever status the interpreter gave back (DOS's COMMAND.COM gives 0
    // whatever the tool did), only a whole file counts as built, and the
    // panel comes at once, not after a key. What a failed tool left goes.
    if (tool.status != 0) remove_failed_build();
    const wad_state built = tool.status == 0 ? keep_only_a_whole_build() : wad_absent;
    if (tool.status != 0 || built != wad_whole) {
        if (host_command_broken_off()) report(broken_off_problem);
        if (tool.status != 0) report_failed_tool(tool.status);
        report_no_build(built);
    }
    host_unlock_installation();

    write_text(complete_text);
    write_text(future_text_1);
    write_text(future_text_2);
    write_text(press_key_text);

    update_screen();
    host_wait_for_key();
    return 1;
}
