# Builds the launcher against musl, with Debian's musl-tools and the
# system's GCC:
#
#   cmake -S . -B build-musl -DCMAKE_TOOLCHAIN_FILE=cmake/musl/toolchain.cmake
#   cmake --build build-musl --target balemire
#
# The launcher uses only the C library and the C++ library's headers, so
# musl-gcc (the C driver) compiles it as C++ against musl's headers and
# links it statically with musl alone. The adapters need the C++ library,
# which musl-tools does not have: they are not built this way.

find_program(BALEMIRE_MUSL_GCC musl-gcc REQUIRED)
find_program(balemire_gxx g++ REQUIRED)
execute_process(COMMAND ${balemire_gxx} -dumpversion OUTPUT_VARIABLE balemire_gxx_version
                OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${balemire_gxx} -dumpmachine OUTPUT_VARIABLE balemire_gxx_machine
                OUTPUT_STRIP_TRAILING_WHITESPACE)
set(balemire_cxx_headers /usr/include/c++/${balemire_gxx_version}
    /usr/include/${balemire_gxx_machine}/c++/${balemire_gxx_version})
foreach(directory ${balemire_cxx_headers})
  if(NOT IS_DIRECTORY ${directory})
    message(FATAL_ERROR "No C++ headers of g++ ${balemire_gxx_version} in ${directory}")
  endif()
endforeach()

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_CXX_COMPILER ${BALEMIRE_MUSL_GCC})
# The C++ headers before musl's; glibc's C++ configuration asks for glibc's
# version, which musl does not tell.
list(TRANSFORM balemire_cxx_headers PREPEND "-isystem " OUTPUT_VARIABLE balemire_cxx_includes)
string(JOIN " " balemire_cxx_includes ${balemire_cxx_includes})
set(CMAKE_CXX_FLAGS_INIT "${balemire_cxx_includes} -include ${CMAKE_CURRENT_LIST_DIR}/glibc_version.h -fno-exceptions -fno-rtti")
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
# musl's static start files are not those of a static PIE.
set(BALEMIRE_STATIC OFF CACHE BOOL "Link the programs as static PIEs (Linux)")
