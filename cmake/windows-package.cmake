# The Windows package, balemire-VERSION-win64.zip: one folder with
# balemire.exe, the adapters in adapters\ beside it (where the launcher
# looks for them, installed by tools/host) and README.txt, with DOS line
# ends for Notepad. The programs go in stripped, whatever the build type:
# debug information is for the build tree, not for players.
install(TARGETS balemire RUNTIME DESTINATION .)
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt
               ${CMAKE_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
install(FILES ${CMAKE_BINARY_DIR}/README.txt DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME balemire)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME balemire-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
