// The adapters' private directories on POSIX: made with a name that tells
// whose they are, locked with flock while they are in use, removed on every
// way out, and cleared by a later run (platform/posix/private_directories.h)
// when their process was killed before it could remove them.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "adapter.h"
#include "platform/posix/private_directories.h"

namespace {

struct private_directory {
    std::string path;
    int lock;  // open, and flocked, until the directory is removed
};

std::vector<private_directory> made_directories;

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Makes the directory and locks it. Between mkdtemp and flock another run's
// clean-up may find it unlocked and remove it: then it is made again. The
// lock is not closed on exec, so that a program the adapter started (and
// that may outlive it, killed) holds it too.
bool make_locked(const std::string& pattern, private_directory* made) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (mkdtemp(name.data()) == nullptr) return false;
        const int lock = open(name.data(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        if (lock < 0) continue;
        struct stat locked, named;
        int locked_result;
        while ((locked_result = flock(lock, LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (locked_result == 0 && fstat(lock, &locked) == 0 &&
            lstat(name.data(), &named) == 0 && same_file(locked, named)) {
            *made = {name.data(), lock};
            return true;
        }
        close(lock);
    }
    errno = EAGAIN;
    return false;
}

}  // namespace

std::string make_private_directory(const std::string& directory) {
    remove_stale_private_directories(directory.c_str());
    std::string pattern = absolute(directory);
    if (pattern.back() != '/') pattern += '/';
    pattern += ".";
    pattern += adapter_name();
    pattern += "-" + std::to_string(static_cast<long>(getpid())) + ".XXXXXX";
    private_directory made;
    if (!make_locked(pattern, &made)) return "";
    made_directories.push_back(made);
    return made.path;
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

// Each is emptied through the descriptor it is held by, never through a
// link put in its place, then removed.
void remove_private_directories() {
    while (!made_directories.empty()) {
        const private_directory& made = made_directories.back();
        remove_private_directory_entries(made.lock);
        rmdir(made.path.c_str());
        close(made.lock);
        made_directories.pop_back();
    }
}
