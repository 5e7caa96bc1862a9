// One key from standard input through function 08h, without echo; DOS acts
// on Ctrl-C and Ctrl-Break there with its own break handling.

#include "platform/dos/dos_call.h"
#include "platform/host.h"

namespace {

constexpr unsigned short read_key = 0x0800;

}  // namespace

int host_wait_for_key() { return dos_call(read_key).ax & 0xFF; }
