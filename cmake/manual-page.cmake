# The manual page balemire(6), installed compressed as Debian wants it (gzip
# -9n: no name or time stamp in it, so the same page gives the same bytes).
# Sets manual_page_name, the installed file's name in share/man/man6.
find_program(GZIP_PROGRAM gzip)
set(manual_page ${CMAKE_CURRENT_SOURCE_DIR}/docs/balemire.6)
if(GZIP_PROGRAM)
  set(manual_page_name balemire.6.gz)
  set(built_page ${CMAKE_CURRENT_BINARY_DIR}/man/balemire.6)
  add_custom_command(
    OUTPUT ${built_page}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${manual_page} ${built_page}
    COMMAND ${GZIP_PROGRAM} -9nf ${built_page}
    DEPENDS ${manual_page}
    COMMENT "Compressing the manual page balemire.6"
    VERBATIM)
  add_custom_target(manual_page ALL DEPENDS ${built_page}.gz)
  install(FILES ${built_page}.gz DESTINATION share/man/man6)
else()
  set(manual_page_name balemire.6)
  install(FILES ${manual_page} DESTINATION share/man/man6)
endif()
