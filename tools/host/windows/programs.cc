// Finding the program an adapter stands on, on Windows: PATH, then the
// adapters' own folder, then the folder that holds it (balemire.exe's).

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "adapter.h"

namespace {

bool is_file(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string adapter_folder() {
    char path[MAX_PATH + 1];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    // A path too long for the buffer comes back cut, with the buffer's size as length; the empty
    // result makes places() leave out both adapter folders.
    if (length == 0 || length >= sizeof path) return "";
    return directory_of(std::string(path, length));
}

std::vector<std::string> places() {
    std::vector<std::string> found;
    const char* path = std::getenv("PATH");
    const std::string list = path != nullptr ? path : "";
    size_t start = 0;
    // With "a;b" START goes 0, 2, 4 and the loop ends at 4 > 3; an empty PATH gives one empty
    // entry, dropped below.
    while (start <= list.size()) {
        size_t end = list.find(';', start);
        if (end == std::string::npos) end = list.size();
        std::string entry = list.substr(start, end - start);
        if (entry.size() >= 2 && entry.front() == '"' && entry.back() == '"')
            entry = entry.substr(1, entry.size() - 2);
        // find_program calls back() on each place, so none may be empty.
        if (!entry.empty()) found.push_back(entry);
        start = end + 1;
    }
    const std::string own = adapter_folder();
    if (!own.empty()) {
        found.push_back(own);
        found.push_back(directory_of(own));
    }
    return found;
}

}  // namespace

std::string find_program(const std::string& name) {
    const bool has_extension = base_of(name).find('.') != std::string::npos;
    // "tool" is tried as tool.exe, then as tool; "tool.exe" only as it stands.
    const std::vector<std::string> names =
        has_extension ? std::vector<std::string>{name} : std::vector<std::string>{name + ".exe", name};
    // A name with a separator or drive colon is a path: PATH is not searched for it.
    if (name.find_first_of("\\/:") != std::string::npos) {
        for (const std::string& candidate : names)
            if (is_file(candidate)) return absolute(candidate);
        return "";
    }
    // Folders are the outer loop: a plain "tool" in an earlier folder wins over tool.exe in a
    // later one.
    for (const std::string& place : places()) {
        const std::string folder =
            place.back() == '\\' || place.back() == '/' ? place : place + "\\";
        for (const std::string& candidate : names)
            if (is_file(folder + candidate)) return absolute(folder + candidate);
    }
    return "";
}

std::string search_places() { return "PATH, beside the adapters or beside balemire.exe"; }
