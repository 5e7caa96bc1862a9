// The adapters' private directories: made with a name that tells whose they
// are, removed on every way out, and cleared by a later run when their
// process was killed before it could remove them.

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "adapter.h"

namespace {

// The adapters whose directories a run may clear.
const char* const adapter_tags[] = {"deusf", "DOOM2"};

std::vector<std::string> made_directories;

// The process id in NAME when NAME is ".TAG-PID.XXXXXX" for one of the
// adapters' tags and a suffix of six letters or digits; 0 otherwise.
long owner_of(const char* name) {
    if (name[0] != '.') return 0;
    for (const char* tag : adapter_tags) {
        size_t length = std::strlen(tag);
        if (std::strncmp(name + 1, tag, length) != 0 || name[1 + length] != '-') continue;
        const char* digits = name + 2 + length;
        long pid = 0;
        const char* p = digits;
        while (*p >= '0' && *p <= '9' && p - digits < 10) pid = pid * 10 + (*p++ - '0');
        if (p == digits || *p != '.') return 0;
        const char* suffix = p + 1;
        if (std::strlen(suffix) != 6) return 0;
        for (const char* s = suffix; *s != '\0'; ++s) {
            bool alphanumeric = (*s >= '0' && *s <= '9') || (*s >= 'A' && *s <= 'Z') ||
                                (*s >= 'a' && *s <= 'z');
            if (!alphanumeric) return 0;
        }
        return pid;
    }
    return 0;
}

// Removes the entries of the directory PATH (files, links and empty
// directories; never anything they lead to) and then PATH itself. A link put
// in the directory's place is not followed.
void remove_directory_and_files(const std::string& path) {
    int descriptor = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor >= 0) {
        DIR* directory = fdopendir(descriptor);
        if (directory == nullptr) {
            close(descriptor);
        } else {
            while (const dirent* item = readdir(directory)) {
                if (std::strcmp(item->d_name, ".") == 0 || std::strcmp(item->d_name, "..") == 0)
                    continue;
                if (unlinkat(descriptor, item->d_name, 0) != 0)
                    unlinkat(descriptor, item->d_name, AT_REMOVEDIR);
            }
            closedir(directory);
        }
    }
    rmdir(path.c_str());
}

}  // namespace

std::string make_private_directory(const std::string& directory) {
    clear_stale_directories(directory);
    std::string pattern = absolute(directory);
    if (pattern.back() != '/') pattern += '/';
    pattern += ".";
    pattern += adapter_name();
    pattern += "-" + std::to_string(static_cast<long>(getpid())) + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) return "";
    made_directories.push_back(name.data());
    return made_directories.back();
}

std::string make_scratch_directory() {
    std::vector<std::string> places;
    const char* tmpdir = std::getenv("TMPDIR");
    if (tmpdir != nullptr && tmpdir[0] != '\0') places.push_back(tmpdir);
    places.push_back("/tmp");
    places.push_back(current_directory());
    std::string tried;
    for (const std::string& place : places) {
        std::string made = make_private_directory(place);
        if (!made.empty()) return made;
        tried += (tried.empty() ? "" : ", ") + place + " (" + std::strerror(errno) + ")";
    }
    fail(status_failure, "cannot make a scratch directory in " + tried);
}

void remove_private_directory(const std::string& path) {
    remove_directory_and_files(path);
    for (size_t i = 0; i < made_directories.size(); ++i) {
        if (made_directories[i] == path) {
            made_directories.erase(made_directories.begin() + static_cast<long>(i));
            break;
        }
    }
}

void remove_private_directories() {
    while (!made_directories.empty()) remove_private_directory(made_directories.back());
}

void clear_stale_directories(const std::string& directory) {
    DIR* listing = opendir(directory.c_str());
    if (listing == nullptr) return;
    std::vector<std::string> stale;
    while (const dirent* item = readdir(listing)) {
        long pid = owner_of(item->d_name);
        if (pid <= 0 || pid == static_cast<long>(getpid())) continue;
        struct stat status;
        if (fstatat(dirfd(listing), item->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISDIR(status.st_mode) || status.st_uid != geteuid()) continue;
        if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;  // still running
        stale.push_back(directory + "/" + item->d_name);
    }
    closedir(listing);
    for (const std::string& path : stale) remove_directory_and_files(path);
}
