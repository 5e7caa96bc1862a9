#include "platform/host.h"

// DOS runs one program at a time: no other launcher can be installing.
bool host_lock_installation(bool) { return true; }
void host_unlock_installation() {}
