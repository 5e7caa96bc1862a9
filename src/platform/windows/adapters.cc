#include "platform/windows/adapters.h"

#include <algorithm>
#include <cwchar>
#include <vector>

#include "common/ascii.h"

namespace {

bool is_directory(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool is_file(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A program name as the launcher's lines give them: letters, digits and
// '_' only, so that it names a file in one directory and nothing else.
bool plain_program_name(const char* word, size_t length) {
    if (length == 0) return false;
    for (size_t i = 0; i < length; ++i) {
        const char c = word[i];
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '_';
        if (!plain) return false;
    }
    return true;
}

// The name of an environment entry "NAME=VALUE", in upper case (ASCII:
// the names looked for, PATH and NoDefaultCurrentDirectoryInExePath, are).
std::wstring entry_name(const std::wstring& entry) {
    // Entries such as "=C:=C:\games" (a drive's current directory) start
    // with '='; their name runs to the second one.
    const size_t equals = entry.find(L'=', 1);
    std::wstring name = entry.substr(0, equals);
    for (wchar_t& c : name) c = ascii_upper(c);
    return name;
}

// The directory that holds the adapters, from the launcher's own path;
// empty when there is none.
std::wstring adapters_directory() {
    std::vector<wchar_t> own(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, own.data(), static_cast<DWORD>(own.size()));
        if (length == 0) return std::wstring();
        if (length < own.size()) break;
        own.resize(own.size() * 2);
    }
    std::wstring path(own.data());
    const size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return std::wstring();
    path.resize(slash + 1);
    path += L"adapters";
    return is_directory(path) ? path : std::wstring();
}

}  // namespace

std::wstring adapter_for(const char* line, const char** rest) {
    size_t length = 0;
    while (line[length] != '\0' && line[length] != ' ') ++length;
    *rest = line + length;
    if (!plain_program_name(line, length)) return std::wstring();
    const std::wstring directory = adapters_directory();
    if (directory.empty()) return std::wstring();
    std::wstring path = directory + L"\\" + std::wstring(line, line + length) + L".exe";
    return is_file(path) ? path : std::wstring();
}

std::wstring environment_with_adapters(const std::wstring& directory) {
    std::vector<std::wstring> entries;
    std::wstring path;
    if (wchar_t* block = GetEnvironmentStringsW()) {
        for (const wchar_t* entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) {
            const std::wstring text(entry);
            const std::wstring name = entry_name(text);
            if (name == L"PATH")
                path = text.substr(5);
            else if (name != L"NODEFAULTCURRENTDIRECTORYINEXEPATH")
                entries.push_back(text);
        }
        FreeEnvironmentStringsW(block);
    }
    entries.push_back(L"PATH=" + directory + (path.empty() ? L"" : L";" + path));
    entries.push_back(L"NoDefaultCurrentDirectoryInExePath=1");
    // The system keeps its environment sorted by name, without regard to case.
    std::sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
        return entry_name(a) < entry_name(b);
    });
    std::wstring result;
    for (const std::wstring& entry : entries) {
        result += entry;
        result += L'\0';
    }
    result += L'\0';
    return result;
}
