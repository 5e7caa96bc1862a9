#include "platform/posix/command_environment.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

extern char** environ;

#ifndef BALEMIRE_ADAPTERS_FROM_LAUNCHER
#define BALEMIRE_ADAPTERS_FROM_LAUNCHER "../libexec/balemire"
#endif

namespace {

// The installed launcher's own path; "" when the system cannot tell.
std::string launcher_path() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    if (length <= 0 || length >= static_cast<ssize_t>(sizeof path)) return "";
    return std::string(path, static_cast<size_t>(length));
}

std::string path_entry;
std::vector<char*> environment;

}  // namespace

std::string adapter_directory_for(const std::string& launcher) {
    size_t slash = launcher.rfind('/');
    if (launcher.empty() || launcher[0] != '/' || slash == std::string::npos) return "";
    std::string directory = launcher.substr(0, slash);
    std::string relative = BALEMIRE_ADAPTERS_FROM_LAUNCHER;
    // The launcher's path holds no "..", no "." and no links: going up is
    // taking off the last name.
    while (relative.compare(0, 2, "..") == 0 && (relative.size() == 2 || relative[2] == '/')) {
        slash = directory.rfind('/');
        if (slash == std::string::npos) return "";
        directory.erase(slash);
        relative.erase(0, relative.size() == 2 ? 2 : 3);
    }
    if (!relative.empty()) directory += "/" + relative;
    if (directory.empty()) directory = "/";
    struct stat status;
    if (directory.find(':') != std::string::npos || stat(directory.c_str(), &status) != 0 ||
        !S_ISDIR(status.st_mode))
        return "";
    return directory;
}

std::string command_search_path(const std::string& directory, const char* path) {
    if (path == nullptr) {
        char standard[256];
        const size_t length = confstr(_CS_PATH, standard, sizeof standard);
        return length > 0 && length <= sizeof standard ? directory + ":" + standard : directory;
    }
    // An empty PATH, or an empty entry in it, means the current directory,
    // and still does after the directory.
    return directory + ":" + path;
}

char* const* command_environment() {
    if (!environment.empty()) return environment.data();
    const std::string directory = adapter_directory_for(launcher_path());
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (!directory.empty() && std::strncmp(*entry, "PATH=", 5) == 0) continue;
        environment.push_back(*entry);
    }
    if (!directory.empty()) {
        path_entry = "PATH=" + command_search_path(directory, std::getenv("PATH"));
        environment.push_back(&path_entry[0]);
    }
    environment.push_back(nullptr);
    return environment.data();
}
