// swap_private_directory DIRECTORY WHEN LINK_TARGET
//
// What another user who may rename entries in DIRECTORY does against an
// adapter: it watches DIRECTORY with inotify and, at the moment WHEN says,
// renames the private directory (".deusf-...") that appeared there to
// NAME.aside and puts a symbolic link to LINK_TARGET in its place. WHEN is
// a number of microseconds after the directory appeared, or "built": as
// soon as something else is renamed into DIRECTORY (the build put in place).
//
// Says "watching" once the watch is set, then "swapped NAME", followed by
// " after the build was in place" when a rename of something else into
// DIRECTORY came before its own (inotify reports the renames of one
// directory in the order they were done); or "missed NAME: ERROR" (the
// directory had gone), or "nothing" when no private directory appeared
// within a minute. Exits 0 when it swapped.

#include <poll.h>
#include <stdio.h>
#include <sys/inotify.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Waits MICROSECONDS on the clock, without sleeping past them.
void wait_for(long microseconds) {
    timespec start{}, now{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    do {
        clock_gettime(CLOCK_MONOTONIC, &now);
    } while ((now.tv_sec - start.tv_sec) * 1000000L + (now.tv_nsec - start.tv_nsec) / 1000 <
             microseconds);
}

bool is_private(const std::string& name) { return name.rfind(".deusf-", 0) == 0; }

// What the watch has seen so far.
struct seen {
    std::string made;         // the private directory, once it appeared
    bool built = false;       // something else renamed into the directory
    bool gone = false;        // the private directory removed
    bool own_rename = false;  // the rename of the private directory away
};

// Reads the events ready on WATCH within TIMEOUT_MS into *SO_FAR; false
// when none came.
bool read_events(int watch, int timeout_ms, seen* so_far) {
    pollfd ready = {watch, POLLIN, 0};
    if (poll(&ready, 1, timeout_ms) <= 0) return false;
    alignas(inotify_event) char events[4096];
    const ssize_t got = read(watch, events, sizeof events);
    for (ssize_t at = 0; at < got;) {
        const inotify_event* event = reinterpret_cast<const inotify_event*>(events + at);
        at += static_cast<ssize_t>(sizeof *event + event->len);
        const std::string name = event->len > 0 ? event->name : "";
        if (so_far->made.empty() && (event->mask & IN_CREATE) && (event->mask & IN_ISDIR) &&
            is_private(name))
            so_far->made = name;
        else if (!so_far->made.empty() && name == so_far->made && (event->mask & IN_DELETE))
            so_far->gone = true;
        else if (!so_far->made.empty() && name == so_far->made && (event->mask & IN_MOVED_FROM))
            so_far->own_rename = true;
        else if ((event->mask & IN_MOVED_TO) && !is_private(name) && !so_far->own_rename)
            so_far->built = true;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: swap_private_directory DIRECTORY DELAY_US|built LINK_TARGET\n");
        return 2;
    }
    const std::string directory = argv[1];
    const bool when_built = std::strcmp(argv[2], "built") == 0;
    const long delay = when_built ? 0 : std::atol(argv[2]);
    const int watch = inotify_init1(IN_CLOEXEC);
    if (watch < 0 || inotify_add_watch(watch, directory.c_str(),
                                       IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO) < 0) {
        printf("cannot watch %s: %s\n", directory.c_str(), std::strerror(errno));
        return 2;
    }
    printf("watching\n");
    fflush(stdout);
    seen so_far;
    while (so_far.made.empty() || (when_built && !so_far.built && !so_far.gone)) {
        if (!read_events(watch, 60000, &so_far)) {
            printf("nothing\n");
            return 1;
        }
    }
    wait_for(delay);
    const std::string path = directory + "/" + so_far.made;
    if (rename(path.c_str(), (path + ".aside").c_str()) != 0 ||
        symlink(argv[3], path.c_str()) != 0) {
        printf("missed %s: %s\n", so_far.made.c_str(), std::strerror(errno));
        return 1;
    }
    // The events up to its own rename tell what was done before it.
    while (!so_far.own_rename && read_events(watch, 10000, &so_far)) {
    }
    printf("swapped %s%s\n", so_far.made.c_str(),
           so_far.built ? " after the build was in place" : "");
    return 0;
}
