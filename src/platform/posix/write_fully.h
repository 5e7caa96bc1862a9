// Writing a whole buffer to a descriptor, as far as the system lets us.
#pragma once

#include <cstddef>

// Writes all of data, again after partial writes and interruptions; stops at
// the first real error, which the caller has no use for.
void write_fully(int fd, const char* data, std::size_t size);
