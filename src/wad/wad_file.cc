/*
 * Turns a path into a wad_input: an open stream, its size, and a reader that seeks before each
 * read, so that reads may come in any order.
 */
#include "wad/wad_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Plain fseek takes a long, which has 32 bits on Windows and would not reach past 2 GB.
bool seek(std::FILE* file, unsigned long long offset, int whence) {
#ifdef _WIN32
    return _fseeki64(file, static_cast<long long>(offset), whence) == 0;
#else
    return fseeko(file, static_cast<off_t>(offset), whence) == 0;
#endif
}

long long tell(std::FILE* file) {
#ifdef _WIN32
    return _ftelli64(file);
#else
    return ftello(file);
#endif
}

// A read that ends early counts as failed, though part of buffer may be filled by then.
bool read_file(void* file, unsigned long long offset, unsigned char* buffer, unsigned size) {
    std::FILE* stream = static_cast<std::FILE*>(file);
    return seek(stream, offset, SEEK_SET) && std::fread(buffer, 1, size, stream) == size;
}

}  // namespace

bool open_wad_file(const std::string& path, wad_input* input, std::string* error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        *error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    // Large reads go straight into the caller's buffer; the stream's own
    // buffer would only copy them once more.
    std::setvbuf(file, nullptr, _IONBF, 0);
    const long long size = seek(file, 0, SEEK_END) ? tell(file) : -1;
    if (size < 0) {
        *error = "cannot read " + path + ": " + std::strerror(errno);
        // Closed only after the message is made, since fclose may change errno.
        std::fclose(file);
        return false;
    }
    input->read = read_file;
    input->file = file;
    input->size = static_cast<unsigned long long>(size);
    input->name = path;
    return true;
}

void close_wad_file(wad_input* input) {
    if (input->file) std::fclose(static_cast<std::FILE*>(input->file));
    // A second close then does nothing.
    input->file = nullptr;
}
