// A WAD file: "IWAD" or "PWAD", the number of lumps and the offset of the
// directory (little-endian 32-bit), and a directory of 16-byte entries:
// offset, size and an 8-byte name padded with NULs.

#include "wad.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Copies one named lump out of a WAD file. read_wad_lump opens the file and closes it again
// whatever the outcome; in between, read_lump_from checks the header, loads the whole directory
// and searches it by name. Offsets and sizes from the file are checked against its real length
// before they are used to allocate or read.
uint32_t little_endian(const unsigned char* bytes) {
    // Each byte is widened before its shift: as an int, a top byte of 0x80 or more would not fit
    // when shifted by 24.
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
           uint32_t(bytes[3]) << 24;
}

bool read_at(int descriptor, void* into, size_t size, off_t offset) {
    char* at = static_cast<char*>(into);
    while (size > 0) {
        ssize_t got = pread(descriptor, at, size, offset);
        if (got < 0 && errno == EINTR) continue;
        // Zero means the file ended early, so a partial read counts as failure.
        if (got <= 0) return false;
        at += got;
        size -= static_cast<size_t>(got);
        offset += got;
    }
    return true;
}

bool lump_name_is(const unsigned char* entry_name, const char* name) {
    for (int i = 0; i < 8; ++i) {
        unsigned char wanted = static_cast<unsigned char>(name[i]);
        unsigned char have = entry_name[i];
        if (wanted >= 'a' && wanted <= 'z') wanted = static_cast<unsigned char>(wanted - 'a' + 'A');
        if (have >= 'a' && have <= 'z') have = static_cast<unsigned char>(have - 'a' + 'A');
        if (wanted != have) return false;
        // Stopping here keeps the loop from reading beyond the end of a short NAME; whatever
        // follows the NUL in the entry is ignored.
        if (wanted == '\0') return true;
    }
    return true;
}

bool read_lump_from(int descriptor, const char* name, std::string* data) {
    struct stat status;
    unsigned char header[12];
    if (fstat(descriptor, &status) != 0 || !read_at(descriptor, header, sizeof header, 0))
        return false;
    if ((std::memcmp(header, "IWAD", 4) != 0 && std::memcmp(header, "PWAD", 4) != 0)) return false;
    const uint64_t file_size = static_cast<uint64_t>(status.st_size);
    const uint64_t count = little_endian(header + 4), table = little_endian(header + 8);
    // Dividing the room left avoids a product: with 60 bytes and the table at 12, at most (60 -
    // 12) / 16 = 3 entries are accepted.
    if (table > file_size || count > (file_size - table) / 16) return false;

    std::vector<unsigned char> directory(static_cast<size_t>(count) * 16);
    if (count > 0 && !read_at(descriptor, directory.data(), directory.size(), static_cast<off_t>(table)))
        return false;
    // Runs backwards so that the last entry of that name wins; with no entries the body is never
    // entered.
    for (size_t i = static_cast<size_t>(count); i-- > 0;) {
        const unsigned char* entry = directory.data() + 16 * i;
        if (!lump_name_is(entry + 8, name)) continue;
        const uint64_t offset = little_endian(entry), size = little_endian(entry + 4);
        // A match with bad bounds ends the search; an earlier lump of the same name is not tried
        // instead.
        if (offset > file_size || size > file_size - offset) return false;
        data->assign(static_cast<size_t>(size), '\0');
        return size == 0 || read_at(descriptor, &(*data)[0], static_cast<size_t>(size),
                                    static_cast<off_t>(offset));
    }
    return false;
}

}  // namespace

bool read_wad_lump(const std::string& path, const char* name, std::string* data) {
    // lump_name_is compares only eight characters, so a longer name would match on its beginning
    // alone.
    if (std::strlen(name) > 8) return false;
    int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return false;
    bool found = read_lump_from(descriptor, name, data);
    close(descriptor);
    return found;
}
