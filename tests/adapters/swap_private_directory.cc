// swap_private_directory DIRECTORY DELAY_US LINK_TARGET
//
// What another user who may rename entries in DIRECTORY does against an
// adapter: it watches DIRECTORY with inotify, and DELAY_US microseconds
// after a private directory (".deusf-...") appears there it renames it to
// NAME.aside and puts a symbolic link to LINK_TARGET in its place.
//
// Says "watching" once the watch is set, then "swapped NAME" or "missed
// NAME: ERROR" (the rename came too late), or "nothing" when no private
// directory appeared within a minute. Exits 0 when it swapped.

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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: swap_private_directory DIRECTORY DELAY_US LINK_TARGET\n");
        return 2;
    }
    const std::string directory = argv[1];
    const long delay = std::atol(argv[2]);
    const int watch = inotify_init1(IN_CLOEXEC);
    if (watch < 0 || inotify_add_watch(watch, directory.c_str(), IN_CREATE) < 0) {
        printf("cannot watch %s: %s\n", directory.c_str(), std::strerror(errno));
        return 2;
    }
    printf("watching\n");
    fflush(stdout);
    pollfd ready = {watch, POLLIN, 0};
    alignas(inotify_event) char events[4096];
    while (poll(&ready, 1, 60000) > 0) {
        const ssize_t got = read(watch, events, sizeof events);
        for (ssize_t at = 0; at < got;) {
            const inotify_event* event = reinterpret_cast<const inotify_event*>(events + at);
            at += static_cast<ssize_t>(sizeof *event + event->len);
            const std::string name = event->len > 0 ? event->name : "";
            if (!(event->mask & IN_ISDIR) || name.rfind(".deusf-", 0) != 0) continue;
            wait_for(delay);
            const std::string path = directory + "/" + name;
            if (rename(path.c_str(), (path + ".aside").c_str()) != 0 ||
                symlink(argv[3], path.c_str()) != 0) {
                printf("missed %s: %s\n", name.c_str(), std::strerror(errno));
                return 1;
            }
            printf("swapped %s\n", name.c_str());
            return 0;
        }
    }
    printf("nothing\n");
    return 1;
}
