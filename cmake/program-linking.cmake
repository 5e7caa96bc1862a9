# How the programs (the launcher, the adapters, the benchmark's floors) are
# linked on Linux: as static PIEs by default, with no dynamic loader to run
# at every start and no shared library to map; BALEMIRE_STATIC=OFF links
# them against the system's shared libraries, as distributions want, so
# that a libc update reaches them without a rebuild.
option(BALEMIRE_STATIC "Link the programs as static PIEs (Linux)" ON)

set(balemire_static_pie OFF)
if(BALEMIRE_STATIC AND CMAKE_SYSTEM_NAME STREQUAL "Linux"
   AND CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$")
  include(CheckCXXSourceCompiles)
  set(CMAKE_REQUIRED_FLAGS -fPIE)
  set(CMAKE_REQUIRED_LINK_OPTIONS -static-pie)
  check_cxx_source_compiles("int main() { return 0; }" BALEMIRE_HAVE_STATIC_PIE)
  unset(CMAKE_REQUIRED_FLAGS)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  if(BALEMIRE_HAVE_STATIC_PIE)
    set(balemire_static_pie ON)
    # Every object may end up in one of the programs.
    add_compile_options(-fPIE)
  else()
    message(WARNING "The C library cannot be linked statically (on Debian: libc6-dev; "
                    "elsewhere e.g. glibc-static): the programs are linked dynamically")
  endif()
endif()

# Links TARGET, a program that is installed or measured, as set above.
function(balemire_program_linking target)
  if(balemire_static_pie)
    target_link_options(${target} PRIVATE -static-pie)
  elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$")
    # Only the libraries a program calls are loaded at its start: the
    # launcher, which uses nothing of the C++ library, needs libc alone.
    target_link_options(${target} PRIVATE -Wl,--as-needed)
  endif()
endfunction()
