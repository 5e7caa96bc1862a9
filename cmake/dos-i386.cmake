# The DOS build: Debian's own g++ emitting real-mode code for a 386
# (-m16), freestanding, linked by GNU ld into one flat .COM image
# (src/platform/dos/com.ld). Nothing compiled for 32-bit mode (libgcc, the
# C library) may be linked into it; the DOS host brings its own run-time.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(BALEMIRE_DOS ON)

find_program(CMAKE_CXX_COMPILER NAMES g++ REQUIRED)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# DOSBox has no CMOV and hangs on it: plain 386 code. The loops in the
# memory functions must not be turned back into calls of themselves.
set(CMAKE_CXX_FLAGS_INIT "-m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti \
-fno-pic -fno-pie -fno-asynchronous-unwind-tables -fno-unwind-tables \
-fno-threadsafe-statics -fno-stack-protector -fno-tree-loop-distribute-patterns -mregparm=3")
set(CMAKE_CXX_FLAGS_MINSIZEREL_INIT "-Os")
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO_INIT "-Os -g")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m16 -nostdlib -static -no-pie -Wl,--build-id=none -Wl,--no-warn-rwx-segments")
