// The whole of a file as bytes, for tests and benchmarks that check what a
// program wrote; empty when it cannot be read.
#ifndef BALEMIRE_TESTS_SUPPORT_READ_FILE_H
#define BALEMIRE_TESTS_SUPPORT_READ_FILE_H

#include <string>

namespace harness {

std::string read_file(const std::string& path);

}  // namespace harness

#endif  // BALEMIRE_TESTS_SUPPORT_READ_FILE_H
