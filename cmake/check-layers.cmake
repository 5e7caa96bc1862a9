# The layers of the program's logic include only what lies below them:
# src/common nothing of the program's, src/screen only src/common and the
# host seam, and
# src/wad nothing at all (it is freestanding). Run on every build, as
# `cmake -P` with SOURCE_DIR set, so that a wrong include fails the build
# where it is written; included from CMakeLists.txt it adds that step.

if(CMAKE_SCRIPT_MODE_FILE)
  set(rules
    "common:installer/,screen/,platform/,wad/"
    "screen:installer/,wad/"
    "wad:installer/,screen/,platform/,common/")
  set(failures "")
  foreach(rule ${rules})
    string(REPLACE ":" ";" parts "${rule}")
    list(GET parts 0 layer)
    list(GET parts 1 forbidden)
    string(REPLACE "," ";" forbidden "${forbidden}")
    file(GLOB sources "${SOURCE_DIR}/src/${layer}/*.h" "${SOURCE_DIR}/src/${layer}/*.cc")
    foreach(source ${sources})
      file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
      foreach(line ${includes})
        foreach(prefix ${forbidden})
          if(line MATCHES "\"${prefix}")
            file(RELATIVE_PATH shown "${SOURCE_DIR}" "${source}")
            string(APPEND failures "  ${shown}: ${line}\n")
          endif()
        endforeach()
      endforeach()
    endforeach()
  endforeach()
  if(failures)
    message(FATAL_ERROR "An include reaches up past its layer:\n${failures}")
  endif()
  return()
endif()

add_custom_target(check_layers ALL
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
          -P ${PROJECT_SOURCE_DIR}/cmake/check-layers.cmake
  COMMENT "Checking that each layer includes only those below it"
  VERBATIM)
