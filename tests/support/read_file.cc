/*
 * Copies a file's stream buffer into a string, without newline translation.
 */
#include "read_file.h"

#include <fstream>
#include <sstream>

namespace harness {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace harness
