# The Debian package balemire_VERSION_ARCH.deb, made by CPack from what
# `cmake --install` installs with the prefix /usr (scripts/package).
if(NOT GZIP_PROGRAM)
  message(FATAL_ERROR "The package needs gzip for its manual page and changelog")
endif()
set(package_documentation ${CMAKE_CURRENT_BINARY_DIR}/package-documentation)
add_custom_command(
  OUTPUT ${package_documentation}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/packaging/debian/changelog
          ${package_documentation}/changelog
  COMMAND ${GZIP_PROGRAM} -9nf ${package_documentation}/changelog
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/packaging/debian/changelog
  COMMENT "Compressing the package's changelog"
  VERBATIM)
add_custom_target(package_changelog ALL DEPENDS ${package_documentation}/changelog.gz)
# Stripped as Debian strips: without the compiler's notes either.
install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  foreach(program ${BALEMIRE_INSTALL_BINDIR}/balemire ${BALEMIRE_INSTALL_ADAPTERDIR}/deusf
                  ${BALEMIRE_INSTALL_ADAPTERDIR}/DOOM2)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${program}\")
  endforeach()
endif()")
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/packaging/debian/copyright
              ${package_documentation}/changelog.gz
        DESTINATION share/doc/balemire)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME balemire)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The project has no mailing address: the one Debian asks for is in the
# reserved domain .invalid, so that it cannot pass for a real one, and says
# that nobody reads it.
set(CPACK_DEBIAN_PACKAGE_MAINTAINER
    "balemire developers <not-monitored@balemire.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the binaries need, from dpkg-shlibdeps, and the programs
# that the adapters run.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "deutex, chocolate-doom | crispy-doom | dsda-doom")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "freedoom")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "installer and launcher of the BALEMIRE add-on for DOOM II")
set(CPACK_PACKAGE_DESCRIPTION
    "The DOS front end of BALEMIRE, ported to the terminal. Started in the
directory that holds DOOM II and the add-on's files, it checks them and the
free disk space, has DeuTex build the add-on's data file BALEM_FX.WAD on the
first run, and then starts a DOOM engine with the add-on loaded.
.
The screen is the DOS 80x25 colour text screen drawn on the terminal; a
terminal that cannot place the cursor gets plain lines. The adapters that
stand in for the DOS programs DEUSF.EXE and DOOM2.EXE are kept off PATH in
/usr/libexec/balemire.")
include(CPack)
