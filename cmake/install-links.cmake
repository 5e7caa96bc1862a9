# Run by `cmake --install`: a symbolic link LINK in DIRECTORY (relative to
# the prefix) to TARGET there, a second name for what was installed.
#
# Where names are matched without regard to case (macOS, Windows shares),
# LINK is TARGET's own name already: an entry of that name that is no
# symbolic link is left as it is, so TARGET is never replaced by a link to
# itself, and nothing else of that name is lost.
macro(balemire_install_link directory target link)
  set(balemire_link_path "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${directory}/${link}")
  if(EXISTS "${balemire_link_path}" AND NOT IS_SYMLINK "${balemire_link_path}")
    message(STATUS "Up-to-date: ${balemire_link_path} (not a link: left as it is)")
  else()
    message(STATUS "Installing: ${balemire_link_path} -> ${target}")
    file(CREATE_LINK "${target}" "${balemire_link_path}" SYMBOLIC)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${balemire_link_path}")
  endif()
endmacro()
