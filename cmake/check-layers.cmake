# What each part of the program may include, checked on every build, as
# `cmake -P` with SOURCE_DIR set, so that a wrong include fails the build
# where it is written; included from CMakeLists.txt it adds that step.
#
# - src/common includes nothing of the program's, src/screen only common and
#   the host seam, src/wad nothing but common/ascii.h (the one ASCII case
#   fold, header-only: the library stays freestanding and links nothing of
#   the program's).
# - src/platform (every host, and what they share) includes neither the
#   installer nor the screen: the seam runs from them to the host only.
# - src/installer, src/screen and src/common include no host's header
#   (platform/<host>/...) and no system header: they are built for every
#   host, the DOS one freestanding with no library linked. Of the standard
#   headers they may take only those that give types, limits and macros
#   and need no library code, exceptions or run-time type information:
#   the ones in `allowed_standard_headers` below. A quoted name that is no
#   file of the project is a system header too.
# - tools/ (the adapters) includes no host's terminal, keyboard or command:
#   an adapter runs as a command of the launcher and owns no screen.

if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.16)
  set(allowed_standard_headers
    cstddef cstdint climits cfloat cstdarg limits type_traits initializer_list
    stddef.h stdint.h limits.h float.h stdarg.h)
  set(failures "")

  # The source files of DIRECTORY (relative to SOURCE_DIR), with those of
  # its subdirectories where RECURSE is true.
  function(sources_of directory recurse result)
    if(recurse)
      file(GLOB_RECURSE found "${SOURCE_DIR}/${directory}/*.h" "${SOURCE_DIR}/${directory}/*.cc")
    else()
      file(GLOB found "${SOURCE_DIR}/${directory}/*.h" "${SOURCE_DIR}/${directory}/*.cc")
    endif()
    list(SORT found)
    set(${result} ${found} PARENT_SCOPE)
  endfunction()

  # Adds one line to the failures: the file, its include and the rule.
  macro(refuse source line rule)
    file(RELATIVE_PATH shown "${SOURCE_DIR}" "${source}")
    string(STRIP "${line}" shown_line)
    string(APPEND failures "  ${shown}: ${shown_line}: ${rule}\n")
  endmacro()

  # The include lines of SOURCE: quoted ones in QUOTED, angled ones in ANGLED,
  # each as "NAME|LINE".
  function(includes_of source quoted angled)
    file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    set(q "")
    set(a "")
    foreach(line ${lines})
      if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\"")
        list(APPEND q "${CMAKE_MATCH_1}|${line}")
      elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<([^>]*)>")
        list(APPEND a "${CMAKE_MATCH_1}|${line}")
      endif()
    endforeach()
    set(${quoted} ${q} PARENT_SCOPE)
    set(${angled} ${a} PARENT_SCOPE)
  endfunction()

  # One include as includes_of gives it: its NAME and its whole LINE.
  macro(split_include entry name line)
    string(REPLACE "|" ";" split_include_parts "${entry}")
    list(GET split_include_parts 0 ${name})
    list(GET split_include_parts 1 ${line})
  endmacro()

  # The layers of the program's logic: no quoted include of what lies above.
  # directory | forbidden prefixes | the rule | names under them still allowed
  foreach(rule
      "src/common|installer/,screen/,platform/,wad/|src/common includes nothing of the program's|"
      "src/screen|installer/,wad/|src/screen includes only src/common and the host seam|"
      "src/wad|installer/,screen/,platform/,common/|src/wad includes nothing of the program's but common/ascii.h|common/ascii.h")
    string(REPLACE "|" ";" parts "${rule}")
    list(GET parts 0 directory)
    list(GET parts 1 forbidden)
    list(GET parts 2 text)
    list(GET parts 3 allowed)
    string(REPLACE "," ";" forbidden "${forbidden}")
    sources_of("${directory}" FALSE sources)
    foreach(source ${sources})
      includes_of("${source}" quoted angled)
      foreach(entry ${quoted})
        split_include("${entry}" name line)
        if(name STREQUAL allowed)
          continue()
        endif()
        foreach(prefix ${forbidden})
          string(FIND "${name}" "${prefix}" at)
          if(at EQUAL 0)
            refuse("${source}" "${line}" "${text}")
          endif()
        endforeach()
      endforeach()
    endforeach()
  endforeach()

  # The hosts: neither the installer nor the screen.
  sources_of(src/platform TRUE sources)
  foreach(source ${sources})
    includes_of("${source}" quoted angled)
    foreach(entry ${quoted})
      split_include("${entry}" name line)
      if(name MATCHES "^(installer|screen)/")
        refuse("${source}" "${line}" "src/platform includes neither installer/ nor screen/")
      endif()
    endforeach()
  endforeach()

  # The installer, the screen and common: no host's header, no system header.
  foreach(directory src/installer src/screen src/common)
    sources_of("${directory}" TRUE sources)
    foreach(source ${sources})
      get_filename_component(here "${source}" DIRECTORY)
      includes_of("${source}" quoted angled)
      foreach(entry ${quoted})
        split_include("${entry}" name line)
        if(name MATCHES "^platform/[^/]+/")
          refuse("${source}" "${line}"
                 "${directory} includes no host's header (platform/<host>/), only platform/host.h")
        elseif(NOT EXISTS "${SOURCE_DIR}/src/${name}" AND NOT EXISTS "${here}/${name}")
          refuse("${source}" "${line}"
                 "${directory} includes no system header (this is no file of the project)")
        endif()
      endforeach()
      foreach(entry ${angled})
        split_include("${entry}" name line)
        if(NOT name IN_LIST allowed_standard_headers)
          string(REPLACE ";" " " allowed "${allowed_standard_headers}")
          refuse("${source}" "${line}"
                 "${directory} includes no system header (of the standard ones only: ${allowed})")
        endif()
      endforeach()
    endforeach()
  endforeach()

  # The adapters: no host's terminal, keyboard or command.
  sources_of(tools TRUE sources)
  foreach(source ${sources})
    includes_of("${source}" quoted angled)
    foreach(entry ${quoted})
      split_include("${entry}" name line)
      if(name MATCHES "^platform/[^/]+/(terminal|keyboard|command)[^/]*$")
        refuse("${source}" "${line}" "tools/ includes no host's terminal, keyboard or command")
      endif()
    endforeach()
  endforeach()

  if(failures)
    message(FATAL_ERROR "An include crosses the bounds of its part of the program:\n${failures}")
  endif()
  return()
endif()

add_custom_target(check_layers ALL
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
          -P ${PROJECT_SOURCE_DIR}/cmake/check-layers.cmake
  COMMENT "Checking what each part of the program includes"
  VERBATIM)
