// The one name rule (see names.h).

#include "platform/posix/names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether stat() failed because the entry is not there or does not lead
// anywhere (a dangling link, a loop, a path through a file).
bool not_there(int error) { return error == ENOENT || error == ENOTDIR || error == ELOOP; }

}  // namespace

bool names_equal_ignoring_case(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (ascii_lower(*a) != ascii_lower(*b)) return false;
    }
    return *a == *b;
}

name_lookup look_up_name(const char* name, std::string* entry, int* error) {
    struct stat status;
    if (stat(name, &status) == 0) {
        *entry = name;
        *error = 0;
        return name_found;
    }
    const int exact_error = errno;
    if (!not_there(exact_error)) {
        *error = exact_error;
        return name_failed;
    }

    // The exact name does not resolve: read the directory once for the other
    // case variants, in its own order.
    const char* slash = std::strrchr(name, '/');
    const std::string prefix = slash ? std::string(name, slash + 1) : std::string();
    const std::string directory_name =
        prefix.empty() ? "." : (prefix.size() == 1 ? prefix : prefix.substr(0, prefix.size() - 1));
    const char* base = slash ? slash + 1 : name;

    DIR* directory = opendir(directory_name.c_str());
    if (directory == nullptr) {
        *error = errno;
        if (!not_there(*error)) return name_failed;
        *error = exact_error == ENOTDIR ? ENOTDIR : ENOENT;
        return name_absent;
    }
    bool exact_present = false;
    std::string first_unresolved;
    int first_unresolved_error = 0;
    int read_error = 0;
    for (;;) {
        errno = 0;
        const dirent* item = readdir(directory);
        if (item == nullptr) {
            read_error = errno;
            break;
        }
        if (std::strcmp(item->d_name, base) == 0) {
            exact_present = true;  // there, but it does not resolve
            continue;
        }
        if (!names_equal_ignoring_case(item->d_name, base)) continue;
        std::string candidate = prefix + item->d_name;
        if (stat(candidate.c_str(), &status) == 0) {
            closedir(directory);
            *entry = candidate;
            *error = 0;
            return name_found;
        }
        if (first_unresolved.empty()) {
            first_unresolved = candidate;
            first_unresolved_error = errno;
        }
    }
    closedir(directory);
    if (exact_present) {
        *entry = name;
        *error = exact_error;
        return name_unresolved;
    }
    if (!first_unresolved.empty()) {
        *entry = first_unresolved;
        *error = first_unresolved_error;
        return name_unresolved;
    }
    if (read_error != 0) {
        *error = read_error;
        return name_failed;
    }
    *error = exact_error == ENOTDIR ? ENOTDIR : ENOENT;
    return name_absent;
}
