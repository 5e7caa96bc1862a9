# The Windows package, balemire-VERSION-win64.zip: one folder with
# balemire.exe, the adapters in adapters\ beside it (where the launcher
# looks for them) and README.txt, with DOS line ends for Notepad.
install(TARGETS balemire RUNTIME DESTINATION .)
# The adapters' build leaves them in adapters/ of the build tree; a build
# without them still makes the package, with the launcher alone.
install(DIRECTORY ${CMAKE_BINARY_DIR}/adapters/ DESTINATION adapters OPTIONAL
        FILES_MATCHING PATTERN "*.exe")
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt
               ${CMAKE_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
install(FILES ${CMAKE_BINARY_DIR}/README.txt DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME balemire)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME balemire-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)
