/*
 * Looks up the needed files one by one; the first that fails ends the program, so one problem is
 * shown and later names go unchecked.
 */
#include "common/buffers.h"
#include "common/format.h"
#include "common/texts.h"
#include "installer/installer.h"
#include "platform/host.h"

int check_file(const char* name) {
    int error_number = 0;
    const file_lookup found = host_find_file(name, &error_number);
    if (found == file_found) return 1;
    if (found == file_absent)
        format_text(problem_text, problem_text_size, cant_find_format, name);
    else
        format_text(problem_text, problem_text_size, dos_error_format, error_number, name);
    // Never returns, so callers go on only when the file was found.
    show_problem(problem_text);
}

int check_install_files() {
    check_file(balemire_wad);
    check_file(bsprites_wad);
    check_file(deusf_exe);
    check_file(doom2_exe);
    check_file(doom2_wad);
    return 1;
}
