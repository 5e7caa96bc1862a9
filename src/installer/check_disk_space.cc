/*
 * Shows the drive's free space and lets the installation go on only if there is enough. Both
 * failures end the program in show_problem.
 */
#include "common/buffers.h"
#include "common/format.h"
#include "common/texts.h"
#include "installer/installer.h"
#include "platform/host.h"
#include "screen/text_screen.h"
#include "screen/write_text.h"

int check_disk_space() {
    write_text(disk_space_text_1);
    write_text(disk_space_text_2);

    // Held in 64 bits: today's disks have far more than 2 GiB free.
    long long free_bytes = 0;
    int error_number = 0;
    if (!host_free_disk_space(&free_bytes, &error_number)) {
        // Ends here, so a failed query is never reported as 0 bytes free.
        format_text(problem_text, problem_text_size, disk_query_format, error_number);
        show_problem(problem_text);
    }

    format_text(screen_text, screen_text_size, free_space_format, free_bytes);
    output_text(screen_text);

    // Exactly 4500000 bytes is enough; 4499999 is not.
    if (free_bytes < free_space_needed) {
        copy_text(problem_text, problem_text_size, disk_space_problem);
        show_problem(problem_text);
    }
    return 1;
}
