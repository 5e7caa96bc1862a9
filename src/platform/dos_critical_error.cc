/*
 * Tests one bit to choose between failing the call and DOS's own handler.
 */
#include "platform/dos_critical_error.h"

namespace {

constexpr unsigned char fail_allowed = 0x08;

}  // namespace

int critical_error_answer(unsigned char allowed_actions) {
    return (allowed_actions & fail_allowed) != 0 ? critical_error_fail : critical_error_to_dos;
}
