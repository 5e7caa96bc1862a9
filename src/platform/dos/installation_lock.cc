#include "platform/host.h"

// DOS runs one program at a time: no other launcher can be installing.
int host_lock_installation(int) { return 1; }
void host_unlock_installation() {}
