#include "platform/host.h"

// Two launchers at once in one directory are not guarded against on the
// Windows console: the lock is always free.
bool host_lock_installation(bool) { return true; }
void host_unlock_installation() {}
