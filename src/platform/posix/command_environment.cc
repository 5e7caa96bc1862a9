#include "platform/posix/command_environment.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

extern char** environ;

#ifndef BALEMIRE_ADAPTERS_FROM_LAUNCHER
#define BALEMIRE_ADAPTERS_FROM_LAUNCHER "../libexec/balemire"
#endif

namespace {

// Appends TEXT to the LENGTH bytes in BUFFER (SIZE bytes), kept
// zero-terminated. Returns 0 when it does not fit.
int append(char* buffer, std::size_t size, std::size_t* length, const char* text) {
    const std::size_t more = std::strlen(text);
    if (*length + more >= size) return 0;
    std::memcpy(buffer + *length, text, more + 1);
    *length += more;
    return 1;
}

// The launcher's own path, and then in its place the adapters' directory:
// one static buffer, so that the first spawn touches one page for them and
// reaches no stack page never touched before.
char own_path[PATH_MAX];

}  // namespace

int adapter_directory_for(const char* launcher_path, char* found, std::size_t size) {
    const char* slash = std::strrchr(launcher_path, '/');
    if (launcher_path[0] != '/' || slash == nullptr) return 0;
    std::size_t length = static_cast<std::size_t>(slash - launcher_path);  // its directory
    const char* relative = BALEMIRE_ADAPTERS_FROM_LAUNCHER;
    // The launcher's path holds no "..", no "." and no links: going up is
    // taking off the last name.
    while (relative[0] == '.' && relative[1] == '.' && (relative[2] == '\0' || relative[2] == '/')) {
        while (length > 0 && launcher_path[length - 1] != '/') --length;
        if (length == 0) return 0;
        --length;
        relative += relative[2] == '\0' ? 2 : 3;
    }
    if (length >= size) return 0;
    std::memmove(found, launcher_path, length);
    found[length] = '\0';
    if (relative[0] != '\0' &&
        (!append(found, size, &length, "/") || !append(found, size, &length, relative)))
        return 0;
    if (length == 0 && !append(found, size, &length, "/")) return 0;
    struct stat status;
    return std::strchr(found, ':') == nullptr && stat(found, &status) == 0 &&
           S_ISDIR(status.st_mode);
}

char* command_search_path(const char* directory_path, const char* path) {
    char standard[256] = "";
    if (path == nullptr) {
        const std::size_t length = confstr(_CS_PATH, standard, sizeof standard);
        if (length == 0 || length > sizeof standard) standard[0] = '\0';
    }
    // An empty PATH, or an empty entry in it, means the current directory,
    // and still does after the directory.
    const char* rest = path != nullptr ? path : standard;
    const std::size_t size = 5 + std::strlen(directory_path) + 1 + std::strlen(rest) + 1;
    char* entry = static_cast<char*>(std::malloc(size));
    if (entry == nullptr) return nullptr;
    std::size_t length = 0;
    entry[0] = '\0';
    append(entry, size, &length, "PATH=");
    append(entry, size, &length, directory_path);
    if (path != nullptr || standard[0] != '\0') {
        append(entry, size, &length, ":");
        append(entry, size, &length, rest);
    }
    return entry;
}

char* const* command_environment() {
    static char* const* environment = nullptr;
    if (environment != nullptr) return environment;
    // Without the adapters' directory, or the memory for the new PATH, the
    // commands get the program's environment as it is.
    environment = environ;
    const ssize_t length = readlink("/proc/self/exe", own_path, sizeof own_path);
    if (length <= 0 || length >= static_cast<ssize_t>(sizeof own_path)) return environment;
    own_path[length] = '\0';
    if (!adapter_directory_for(own_path, own_path, sizeof own_path)) return environment;

    std::size_t count = 0;
    while (environ[count] != nullptr) ++count;
    char** built = static_cast<char**>(std::malloc((count + 2) * sizeof(char*)));
    char* path_entry = command_search_path(own_path, std::getenv("PATH"));
    if (built == nullptr || path_entry == nullptr) {
        std::free(built);
        std::free(path_entry);
        return environment;
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count; ++i)
        if (std::strncmp(environ[i], "PATH=", 5) != 0) built[kept++] = environ[i];
    built[kept++] = path_entry;
    built[kept] = nullptr;
    environment = built;
    return environment;
}
