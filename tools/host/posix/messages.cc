/*
 * Sends text straight to the standard error descriptor; a failed write goes unreported.
 */
#include <unistd.h>

#include <string>

#include "adapter.h"
#include "platform/posix/write_fully.h"

void write_standard_error(const std::string& text) {
    write_fully(STDERR_FILENO, text.data(), text.size());
}
