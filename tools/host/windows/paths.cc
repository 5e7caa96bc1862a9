// Paths on Windows: the current directory, the parts of a name (with '\'
// or '/' between them), and what a name means. The file system itself
// ignores case, so a name means the entry it names.

#include <windows.h>

#include <string>
#include <vector>

#include "adapter.h"

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

size_t last_separator(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    // "C:name" names NAME in drive C's current directory.
    if (slash == std::string::npos && path.size() >= 2 && path[1] == ':') return 1;
    return slash;
}

}  // namespace

std::string current_directory() {
    static std::string known;
    if (!known.empty()) return known;
    std::vector<char> buffer(MAX_PATH + 1);
    DWORD length = GetCurrentDirectoryA(static_cast<DWORD>(buffer.size()), buffer.data());
    if (length >= buffer.size()) {
        buffer.resize(length + 1);
        length = GetCurrentDirectoryA(static_cast<DWORD>(buffer.size()), buffer.data());
    }
    if (length == 0 || length >= buffer.size())
        fail(status_failure, "cannot tell the current directory");
    known.assign(buffer.data(), length);
    return known;
}

std::string absolute(const std::string& path) {
    if (!path.empty() && is_separator(path[0])) return path;
    if (path.size() >= 3 && path[1] == ':' && is_separator(path[2])) return path;
    std::string here = current_directory();
    if (path == ".") return here;
    if (!here.empty() && !is_separator(here.back())) here += '\\';
    return here + path;
}

std::string directory_of(const std::string& path) {
    const size_t separator = last_separator(path);
    if (separator == std::string::npos) return ".";
    if (path[separator] == ':') return path.substr(0, separator + 1);
    if (separator == 0 || (separator == 2 && path[1] == ':')) return path.substr(0, separator + 1);
    return path.substr(0, separator);
}

std::string base_of(const std::string& path) {
    const size_t separator = last_separator(path);
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

bool resolve_name(const std::string& name, std::string* entry) {
    if (GetFileAttributesA(name.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
    *entry = name;
    return true;
}
