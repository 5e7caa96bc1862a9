#include "platform/dos_errors.h"

namespace {

// The DOS codes 1-18, in order, and the error number of each.
const int numbers_of_low_codes[] = {
    22,  // 1  invalid function: EINVAL
    2,   // 2  file not found: ENOENT
    2,   // 3  path not found: ENOENT
    24,  // 4  too many open files: EMFILE
    13,  // 5  access denied: EACCES
    9,   // 6  invalid handle: EBADF
    12,  // 7  memory blocks destroyed: ENOMEM
    12,  // 8  not enough memory: ENOMEM
    12,  // 9  invalid memory block: ENOMEM
    7,   // 10 bad environment: E2BIG
    8,   // 11 bad format: ENOEXEC
    22,  // 12 invalid access: EINVAL
    22,  // 13 invalid data: EINVAL
    -1,  // 14 out of memory: no number
    2,   // 15 invalid drive: ENOENT
    13,  // 16 current directory: EACCES
    18,  // 17 not the same device: EXDEV
    2,   // 18 no more files: ENOENT
};
constexpr unsigned low_code_count =
    sizeof numbers_of_low_codes / sizeof numbers_of_low_codes[0];

constexpr unsigned sharing_violation = 32;
constexpr unsigned lock_violation = 33;

}  // namespace

int error_number_for_dos_code(unsigned code) {
    if (code >= 1 && code <= low_code_count) return numbers_of_low_codes[code - 1];
    if (code == sharing_violation || code == lock_violation) return 13;
    return -1;
}
