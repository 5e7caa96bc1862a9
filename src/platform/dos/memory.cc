// The memory functions that the compiler calls for copies and clears of
// structures and arrays; there is no C library in the DOS build.

#include <cstddef>

extern "C" {

// Copies upwards from the first byte, so a destination that overlaps the source from above would
// read bytes already overwritten; memmove handles that case.
void* memcpy(void* destination, const void* source, size_t size) {
    unsigned char* to = static_cast<unsigned char*>(destination);
    const unsigned char* from = static_cast<const unsigned char*>(source);
    while (size-- > 0) *to++ = *from++;
    return destination;
}

void* memmove(void* destination, const void* source, size_t size) {
    unsigned char* to = static_cast<unsigned char*>(destination);
    const unsigned char* from = static_cast<const unsigned char*>(source);
    // The direction keeps overlapping bytes intact. With the destination one byte above the source
    // and size 3, bytes 2, 1, 0 are copied in that order, each read before it is overwritten.
    if (to < from) {
        while (size-- > 0) *to++ = *from++;
    } else {
        while (size-- > 0) to[size] = from[size];
    }
    return destination;
}

void* memset(void* destination, int value, size_t size) {
    unsigned char* to = static_cast<unsigned char*>(destination);
    while (size-- > 0) *to++ = static_cast<unsigned char>(value);
    return destination;
}

// Bytes compare as unsigned, so 0x80 ranks above 0x7F; size 0 gives 0, equal.
int memcmp(const void* first, const void* second, size_t size) {
    const unsigned char* a = static_cast<const unsigned char*>(first);
    const unsigned char* b = static_cast<const unsigned char*>(second);
    for (; size > 0; --size, ++a, ++b)
        if (*a != *b) return *a < *b ? -1 : 1;
    return 0;
}

size_t strlen(const char* text) {
    size_t length = 0;
    while (text[length] != '\0') ++length;
    return length;
}

}  // extern "C"
