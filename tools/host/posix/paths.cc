// Paths on POSIX: the current directory, the parts of a name, and what a
// name means by the one name rule.

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "adapter.h"
#include "platform/posix/names.h"

std::string current_directory() {
    static std::string known;
    if (!known.empty()) return known;
    std::vector<char> buffer(4096);
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) fail(status_failure, std::string("cannot tell the current directory: ") +
                                                      std::strerror(errno));
        buffer.resize(buffer.size() * 2);
    }
    known = buffer.data();
    return known;
}

std::string absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    const std::string& here = current_directory();
    if (path == ".") return here;
    return here == "/" ? "/" + path : here + "/" + path;
}

std::string directory_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string base_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool resolve_name(const std::string& name, std::string* entry) {
    name_path path;
    int error = 0;
    const name_lookup found = look_up_name(name.c_str(), &path, &error);
    // A directory that could not be read (too many open files, no right to
    // list it) says nothing of whether the name is there.
    if (found == name_failed)
        fail(status_failure, "cannot look for " + name + " (in any case) in " +
                                 absolute(directory_of(name)) + ": " + std::strerror(error));
    if (found != name_found) return false;
    *entry = path.text;
    return true;
}
