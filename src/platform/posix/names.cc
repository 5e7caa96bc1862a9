// The one name rule (see names.h).

#include "platform/posix/names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "common/ascii.h"

namespace {

// The first LENGTH bytes of HEAD, then TAIL, cut to the path's size; nothing
// when there is no path to fill.
void copy_path(name_path* path, const char* head, size_t length, const char* tail) {
    if (path == nullptr) return;
    const size_t room = sizeof path->text - 1;
    size_t at = 0;
    for (; at < length && at < room; ++at) path->text[at] = head[at];
    for (; *tail != '\0' && at < room; ++tail, ++at) path->text[at] = *tail;
    path->text[at] = '\0';
}

// The directory and the candidates of the search for other cases. Static,
// not on the stack: a frame that held them would put the exact name's
// stat() on stack pages never touched before, and each costs a page fault
// at every start. The program runs one look-up at a time.
name_path directory_name;
name_path candidate;

// The exact name does not resolve (EXACT_ERROR): reads the directory once
// for the other case variants, in its own order. A name that stat() took
// fits a path, and so does every case variant of it: they are as long.
name_lookup look_up_other_cases(const char* name, int exact_error, name_path* entry, int* error) {
    const char* slash = std::strrchr(name, '/');
    const size_t prefix_length = slash ? static_cast<size_t>(slash + 1 - name) : 0;
    const char* base = name + prefix_length;
    if (prefix_length == 0)
        copy_path(&directory_name, ".", 1, "");
    else
        copy_path(&directory_name, name, prefix_length == 1 ? 1 : prefix_length - 1, "");

    DIR* directory = opendir(directory_name.text);
    if (directory == nullptr) {
        *error = errno;
        if (!name_not_there(*error)) return name_failed;
        *error = exact_error == ENOTDIR ? ENOTDIR : ENOENT;
        return name_absent;
    }
    struct stat status;
    bool exact_present = false;
    bool have_unresolved = false;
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
        if (!equal_ignoring_ascii_case(item->d_name, base)) continue;
        copy_path(&candidate, name, prefix_length, item->d_name);
        if (stat(candidate.text, &status) == 0) {
            closedir(directory);
            if (entry != nullptr) *entry = candidate;
            *error = 0;
            return name_found;
        }
        if (!have_unresolved) {
            if (entry != nullptr) *entry = candidate;
            first_unresolved_error = errno;
            have_unresolved = true;
        }
    }
    closedir(directory);
    if (exact_present) {
        copy_path(entry, name, std::strlen(name), "");
        *error = exact_error;
        return name_unresolved;
    }
    if (have_unresolved) {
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

}  // namespace

bool name_not_there(int error) { return error == ENOENT || error == ENOTDIR || error == ELOOP; }

name_lookup look_up_name(const char* name, name_path* entry, int* error) {
    struct stat status;
    if (stat(name, &status) == 0) {
        copy_path(entry, name, std::strlen(name), "");
        *error = 0;
        return name_found;
    }
    const int exact_error = errno;
    if (!name_not_there(exact_error)) {
        *error = exact_error;
        return name_failed;
    }
    return look_up_other_cases(name, exact_error, entry, error);
}

name_lookup look_up_name(const char* name, int* error) {
    return look_up_name(name, static_cast<name_path*>(nullptr), error);
}
