#!/bin/sh
# The launcher as it is linked: nothing of the C++ library in it (no
# exceptions with their emergency pool, no operator new, nothing of std::),
# and on Linux a static PIE, or with BALEMIRE_STATIC=OFF a program that
# needs libc alone.
#   tests/end_to_end/launcher_linking.sh LAUNCHER static|dynamic
set -eu
launcher=$1
failed=0
symbols=$(nm -C "$launcher")
for unwanted in __cxa_throw __cxa_allocate_exception __gxx_personality_v0 \
    'operator new' 'std::' '(anonymous namespace)::pool' __gnu_cxx; do
    if printf '%s\n' "$symbols" | grep -F -q -- "$unwanted"; then
        echo "the launcher holds $unwanted:"
        printf '%s\n' "$symbols" | grep -F -- "$unwanted" | head -n 5
        failed=1
    fi
done
headers=$(readelf -lW "$launcher")
needed=$(readelf -dW "$launcher" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
case $2 in
    static)
        if printf '%s\n' "$headers" | grep -q INTERP || [ -n "$needed" ]; then
            echo "not static: $needed"
            failed=1
        fi
        if ! printf '%s\n' "$headers" | grep -q 'DYN (Position-Independent Executable'; then
            echo "not a PIE:"
            printf '%s\n' "$headers" | head -n 3
            failed=1
        fi
        ;;
    dynamic)
        if [ "$needed" != libc.so.6 ]; then
            echo "needs more than libc: $needed"
            failed=1
        fi
        ;;
esac
exit $failed
