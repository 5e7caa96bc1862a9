// The adapters' messages and ways out.

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "adapter.h"

namespace {

const char* name_in_messages = "adapter";

}  // namespace

void set_adapter_name(const char* name) { name_in_messages = name; }

const char* adapter_name() { return name_in_messages; }

void say(const std::string& text) {
    std::string line = std::string(name_in_messages) + ": " + text + "\n";
    size_t done = 0;
    while (done < line.size()) {
        ssize_t written = write(2, line.data() + done, line.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        done += static_cast<size_t>(written);
    }
}

void fail(int status, const std::string& text) {
    say(text);
    finish(status);
}

void finish(int status) {
    remove_private_directories();
    std::exit(status);
}
