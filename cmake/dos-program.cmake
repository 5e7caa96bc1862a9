# DOS programs of the DOS build (cmake/dos-i386.cmake): each is linked as an
# ELF file with the .COM layout of src/platform/dos/com.ld and then copied
# out as the flat image DOS loads, NAME in the build directory.

# The start-up code and the little run-time that every DOS program needs.
add_library(dos_runtime OBJECT
  ${PROJECT_SOURCE_DIR}/src/platform/dos/start.cc
  ${PROJECT_SOURCE_DIR}/src/platform/dos/memory.cc
  ${PROJECT_SOURCE_DIR}/src/platform/dos/environment.cc
)
target_include_directories(dos_runtime PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(dos_runtime PUBLIC balemire_common)

set(dos_linker_script ${PROJECT_SOURCE_DIR}/src/platform/dos/com.ld)

function(add_dos_program target name)
  add_executable(${target} ${ARGN})
  target_link_libraries(${target} PRIVATE dos_runtime)
  target_link_options(${target} PRIVATE -T ${dos_linker_script}
    -Wl,-Map=$<TARGET_FILE:${target}>.map)
  set_target_properties(${target} PROPERTIES LINK_DEPENDS ${dos_linker_script})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} -O binary $<TARGET_FILE:${target}> ${CMAKE_BINARY_DIR}/${name}
    VERBATIM)
endfunction()
