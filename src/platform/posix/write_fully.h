// Writing a whole buffer to a descriptor, as far as the system lets us.
#pragma once

#include <cstddef>

// Writes all of data, again after partial writes and interruptions; stops at
// the first real error. True when everything was written; errno tells the
// error otherwise.
bool write_fully(int fd, const char* data, std::size_t size);
