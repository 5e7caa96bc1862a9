// Letter case in ASCII alone: 'A'-'Z' and 'a'-'z' are each other's case and
// every other byte is only itself, whatever the locale (no toupper, no
// strcasecmp: in a Turkish locale 'I' and 'i' differ). File names, lump
// names, options and the locale's code set are all compared so. Header-only,
// so that every part and every host takes it without linking anything (the
// DOS build is freestanding).
#pragma once

template <typename Char>
constexpr Char ascii_upper(Char c) {
    return c >= 'a' && c <= 'z' ? static_cast<Char>(c - 'a' + 'A') : c;
}

// Whether the texts A and B, each ended by a NUL, are equal without regard
// to ASCII case.
constexpr bool equal_ignoring_ascii_case(const char* a, const char* b) {
    for (; ascii_upper(*a) == ascii_upper(*b); ++a, ++b)
        if (*a == '\0') return true;
    return false;
}

// The same for their first LENGTH bytes, or all of both where they end
// before that.
constexpr bool equal_ignoring_ascii_case(const char* a, const char* b, unsigned long length) {
    for (unsigned long i = 0; i < length; ++i) {
        if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
        if (a[i] == '\0') return true;
    }
    return true;
}
