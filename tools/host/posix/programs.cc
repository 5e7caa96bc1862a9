// Finding the program an adapter stands on: PATH, then BALEMIRE_SEARCH_DIRS.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "adapter.h"

namespace {

// BALEMIRE_SEARCH_DIRS, or Debian's place for games when it is unset.
std::string search_dirs() {
    const char* value = std::getenv("BALEMIRE_SEARCH_DIRS");
    // A variable set but empty counts as set: then PATH alone is searched.
    return value != nullptr ? value : "/usr/games";
}

bool is_executable_file(const std::string& path) {
    struct stat status;
    // stat follows links, so a link to a program counts; directories can pass X_OK too, hence the
    // S_ISREG test.
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string find_program(const std::string& name) {
    // A name with a slash is taken as a path and never searched for.
    if (name.find('/') != std::string::npos) return is_executable_file(name) ? absolute(name) : "";
    const char* path = std::getenv("PATH");
    const std::string places = std::string(path != nullptr ? path : "") + ":" + search_dirs();
    size_t start = 0;
    // With "/bin:/usr/games" start goes 0, 5, 16, and 16 is past the size of 15.
    while (start <= places.size()) {
        size_t end = places.find(':', start);
        if (end == std::string::npos) end = places.size();
        const std::string directory = places.substr(start, end - start);
        // Empty parts, such as an unset PATH leaves in front, are skipped, not read as the current
        // directory.
        if (!directory.empty()) {
            const std::string candidate = directory + "/" + name;
            // Made absolute because run_program_in may change directory before execv.
            if (is_executable_file(candidate)) return absolute(candidate);
        }
        start = end + 1;
    }
    return "";
}

std::string search_places() {
    std::string dirs = search_dirs();
    if (dirs.empty()) return "PATH";
    std::string listed;
    for (char c : dirs) {
        // "/usr/games:/opt/bin" is listed as "/usr/games, /opt/bin".
        if (c == ':')
            listed += ", ";
        else
            listed += c;
    }
    return "PATH or in " + listed;
}
