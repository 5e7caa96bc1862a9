// What the Windows host's other parts need of its installation lock.
#pragma once

#include <windows.h>

// Why the lock's file could not be made in the game directory (a DOS error
// code: access denied, a write-protected volume), or 0 when it was made or
// not tried: the first file the launcher makes there, and so the judge of
// whether the directory can be written.
DWORD lock_file_not_made();
