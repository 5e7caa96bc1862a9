#include <cstdio>

#include "common/buffers.h"
#include "common/texts.h"
#include "installer/installer.h"
#include "platform/host.h"
#include "screen/show_problem.h"

int check_file(const char* name) {
    int error_number = 0;
    if (host_file_exists(name, &error_number) == 1) return 1;
    if (error_number == 2)
        std::snprintf(problem_text, sizeof problem_text, cant_find_format, name);
    else
        std::snprintf(problem_text, sizeof problem_text, dos_error_format,
                      error_number, name);
    show_problem();
}

int check_install_files() {
    check_file(balemire_wad);
    check_file(bsprites_wad);
    check_file(deusf_exe);
    check_file(doom2_exe);
    check_file(doom2_wad);
    return 1;
}
