// The adapters' messages and ways out.

#include <cstdlib>
#include <string>

#include "adapter.h"

namespace {

// Only the pointer is kept, so the string given to set_adapter_name must outlive every later
// message.
const char* name_in_messages = "adapter";

}  // namespace

void set_adapter_name(const char* name) { name_in_messages = name; }

const char* adapter_name() { return name_in_messages; }

void say(const std::string& text) {
    write_standard_error(std::string(name_in_messages) + ": " + text + "\n");
}

void fail(int status, const std::string& text) {
    say(text);
    finish(status);
}

void finish(int status) {
    // Must come first: std::exit does not return, nor does it destroy the callers' local objects.
    remove_private_directories();
    std::exit(status);
}
