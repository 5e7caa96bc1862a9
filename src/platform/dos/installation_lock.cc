#include "platform/host.h"

// DOS runs one program at a time: no other launcher can be installing.
lock_outcome host_lock_installation(bool) { return lock_held; }
void host_unlock_installation() {}
const char* host_lock_file() { return ""; }
