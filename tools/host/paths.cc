// Paths: the current directory, the parts of a name, and the IWAD.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "adapter.h"
#include "platform/posix/names.h"

// The first successful answer serves for the rest of the run, so relative paths keep one base even
// if the process changes directory.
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
    // The root already ends in a slash: "a.wad" becomes "/a.wad" there, but "/home/a.wad" in
    // "/home".
    return here == "/" ? "/" + path : here + "/" + path;
}

// "maps/a.wad" gives "maps", "a.wad" gives "." and "/a.wad" gives "/", where cutting at the slash
// would leave nothing.
std::string directory_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// A path that ends in a slash has an empty base.
std::string base_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string find_iwad() {
    std::string entry;
    int error = 0;
    if (look_up_name("DOOM2.WAD", &entry, &error) != name_found)
        fail(status_missing_file, "no DOOM2.WAD (in any case) in " + current_directory() +
                                      ": the Doom II IWAD must be there");
    struct stat status;
    // stat follows symbolic links, so a link to a regular file passes, while a directory or a
    // dangling link ends the process. Only the kind of file is judged here, not its contents.
    if (stat(entry.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        fail(status_missing_file, absolute(entry) + " is not a file");
    return entry;
}
