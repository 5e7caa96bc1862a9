/*
 * Sorts a program file by its first bytes rather than by its name alone. line_starts_dos_program
 * cuts out the first word, tries it with each extension in turn and hands the first file found to
 * kind_of, whose verdict settles the answer; the extension matters only where the MZ mark is
 * missing.
 */
#include "platform/windows/dos_program.h"

#include <windows.h>

#include <string>

#include "platform/windows/read_at.h"

namespace {

enum image_kind { not_readable, portable_executable, mz_only, no_mz };

// A PE image starts with an MZ header whose field at 0x3C gives the offset
// of the "PE\0\0" signature; a DOS program's MZ header has none there.
image_kind kind_of(const std::string& name) {
    HANDLE file = CreateFileA(name.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return not_readable;
    image_kind kind = not_readable;
    unsigned char header[64];
    // A device or pipe can open too, and a read from it could block.
    if (GetFileType(file) != FILE_TYPE_DISK) {
        kind = not_readable;
    } else if (!read_handle_at(&file, 0, header, 2) || header[0] != 'M' || header[1] != 'Z') {
        kind = no_mz;
    } else {
        kind = mz_only;
        unsigned char signature[4];
        // A file shorter than 64 bytes fails here and stays mz_only.
        if (read_handle_at(&file, 0, header, sizeof header)) {
            // Low byte first: 80 00 00 00 gives 0x80. The top byte is widened before its shift,
            // which could overflow an int.
            const DWORD pe_offset = header[0x3C] | (header[0x3D] << 8) | (header[0x3E] << 16) |
                                    (static_cast<DWORD>(header[0x3F]) << 24);
            if (read_handle_at(&file, pe_offset, signature, 4) && signature[0] == 'P' &&
                signature[1] == 'E' && signature[2] == 0 && signature[3] == 0)
                kind = portable_executable;
        }
    }
    CloseHandle(file);
    return kind;
}

bool is_file(const std::string& name) {
    const DWORD attributes = GetFileAttributesA(name.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

bool line_starts_dos_program(const char* line) {
    std::string word;
    for (const char* c = line; *c != '\0' && *c != ' '; ++c) word += *c;
    if (word.empty() || word.find_first_of("\\/:.\"") != std::string::npos) return false;
    for (const char* extension : {".COM", ".EXE"}) {
        const std::string name = word + extension;
        if (!is_file(name)) continue;
        const image_kind kind = kind_of(name);
        if (kind == mz_only) return true;
        // Returns even when false, so an existing NAME.COM keeps NAME.EXE from being looked at.
        return kind == no_mz && extension[1] == 'C';
    }
    return false;
}
