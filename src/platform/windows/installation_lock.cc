#include "platform/host.h"

// Two launchers at once in one directory are not guarded against on the
// Windows console: the lock is always free.
int host_lock_installation(int) { return 1; }
void host_unlock_installation() {}
