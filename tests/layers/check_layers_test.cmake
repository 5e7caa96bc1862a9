# Copies src/ and tools/ of PROJECT_DIR into WORK_DIR and runs the include
# check there: the copy as it is must pass; then each case adds one include
# line to one file, and the check must fail naming the file, the line and
# the rule it breaks, or pass where the case names no rule. The file is put
# back after each case.
cmake_minimum_required(VERSION 3.16)

# file | include line | the rule it breaks ("" where it breaks none)
set(cases
  "src/platform/posix/disk.cc|#include \"installer/installer.h\"|src/platform includes neither installer/ nor screen/"
  "src/platform/posix/disk.cc|#include \"screen/text_screen.h\"|src/platform includes neither installer/ nor screen/"
  "src/platform/windows/terminal.cc|#include \"screen/draw_box.h\"|src/platform includes neither installer/ nor screen/"
  "src/platform/cp437.cc|#include \"installer/installer.h\"|src/platform includes neither installer/ nor screen/"
  "src/screen/draw_box.cc|#include \"platform/posix/terminal.h\"|src/screen includes no host's header"
  "src/installer/show_problem.cc|#include \"platform/dos/dos_call.h\"|src/installer includes no host's header"
  "src/installer/launch_game.cc|#include <unistd.h>|src/installer includes no system header"
  "src/installer/launch_game.cc|  #  include <cstdio>|src/installer includes no system header"
  "src/screen/text_screen.cc|#include \"unistd.h\"|src/screen includes no system header (this is no file of the project)"
  "src/common/format.cc|#include <new>|src/common includes no system header"
  "src/wad/wad_check.cc|#include \"common/texts.h\"|src/wad includes nothing of the program's but common/ascii.h"
  "src/wad/wad_read.cc|#include \"platform/posix/names.h\"|src/wad includes nothing of the program's but common/ascii.h"
  "tools/host/posix/doom2.cc|#include \"platform/posix/terminal.h\"|tools/ includes no host's terminal, keyboard or command"
  "tools/host/windows/deusf.cc|#include \"platform/windows/keyboard.h\"|tools/ includes no host's terminal, keyboard or command"
  "tools/host/posix/run_program.cc|#include \"platform/posix/command_environment.h\"|tools/ includes no host's terminal, keyboard or command"
  "src/installer/launch_game.cc|#include \"platform/host.h\"|"
  "src/installer/launch_game.cc|#include <cstddef>|"
  "src/common/format.cc|#include <stdint.h>|"
  "src/wad/wad_check.cc|#include \"common/ascii.h\"|"
  "src/screen/draw_box.cc|#include \"text_screen.h\"|"
  "src/platform/posix/disk.cc|#include \"common/texts.h\"|"
  "tools/host/posix/doom2.cc|#include \"platform/posix/signals.h\"|"
)

function(run_check output result)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${WORK_DIR} -P ${PROJECT_DIR}/cmake/check-layers.cmake
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(${output} "${out}" PARENT_SCOPE)
  set(${result} "${status}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
file(COPY "${PROJECT_DIR}/src" "${PROJECT_DIR}/tools" DESTINATION "${WORK_DIR}")

set(failures "")
run_check(out status)
if(NOT status EQUAL 0)
  string(APPEND failures "the copy as it is fails the check:\n${out}\n")
endif()

foreach(case ${cases})
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 file)
  list(GET parts 1 line)
  list(LENGTH parts count)
  set(rule "")
  if(count GREATER 2)
    list(GET parts 2 rule)
  endif()
  set(path "${WORK_DIR}/${file}")
  if(NOT EXISTS "${path}")
    string(APPEND failures "${file}: no such file in the copy\n")
    continue()
  endif()
  file(READ "${path}" original)
  file(APPEND "${path}" "${line}\n")
  run_check(out status)
  file(WRITE "${path}" "${original}")
  string(STRIP "${line}" shown_line)
  if(rule STREQUAL "")
    if(NOT status EQUAL 0)
      string(APPEND failures "${file} with ${line}: refused, though it breaks no rule:\n${out}\n")
    endif()
  elseif(status EQUAL 0)
    string(APPEND failures "${file} with ${line}: passed, though: ${rule}\n")
  else()
    string(FIND "${out}" "${file}: ${shown_line}: ${rule}" at)
    if(at EQUAL -1)
      string(APPEND failures
             "${file} with ${line}: refused without naming the file, the line and \"${rule}\":\n${out}\n")
    endif()
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
