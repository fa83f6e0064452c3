# The Debian package: cpack -G DEB (run in the build folder) makes
# keldmark_<version>_<arch>.deb. It holds what `cmake --install`
# installs, laid out as Debian lays out a game (deb_layout.cmake), and its
# dependencies are worked out from the libraries the programs link.
# The packaging is part of the project itself, so the package is a native
# one: its version is the project's, without a Debian revision, and its
# changelog is changelog.gz. Included from the top-level CMakeLists.txt.

# The licence as Debian reads it (a machine-readable copyright file), made
# from LICENSE; installed with the documentation by every install.
file(READ "${PROJECT_SOURCE_DIR}/LICENSE" licence_text)
string(REGEX REPLACE "^MIT License\n\n[^\n]*\n\n" "" licence_terms "${licence_text}")
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" copyright_line "${licence_text}")
set(copyright_holder "${CMAKE_MATCH_1}")
string(REGEX REPLACE "\n\n" "\n.\n" licence_terms "${licence_terms}")
string(REGEX REPLACE "\n([^\n])" "\n \\1" licence_terms " ${licence_terms}")
string(REGEX REPLACE "\n+$" "" licence_terms "${licence_terms}")
set(KELDMARK_COPYRIGHT_FILE "${PROJECT_BINARY_DIR}/copyright")
file(CONFIGURE OUTPUT "${KELDMARK_COPYRIGHT_FILE}" CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Keldmark

Files: *
Copyright: ${copyright_holder}
License: Expat
${licence_terms}
")
set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/LICENSE")
install(FILES "${KELDMARK_COPYRIGHT_FILE}" DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/keldmark)

set(CPACK_PACKAGE_NAME keldmark)
set(CPACK_PACKAGE_VENDOR "Keldmark")
# Nobody answers mail for the project, but Debian's tools refuse a
# maintainer without an address: the address is in the top-level domain
# reserved for addresses that cannot exist (.invalid, RFC 6761), so none is
# made up. The changelog's entries are signed the same way.
set(KELDMARK_MAINTAINER "Keldmark maintainers <no-mail@keldmark.invalid>")
set(CPACK_PACKAGE_CONTACT "${KELDMARK_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small real-time strategy game for one or two players")
# Lines of at most 80 characters, as dpkg shows them; an empty one parts
# two paragraphs.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Keldmark is a real-time strategy game for one player against the computer,"
  "or for two players over a network. The two empires share a 64 x 64 map"
  "with neutral monsters that either side can recruit with gold. Units walk"
  "along paths, fight and collect gold from mines; the side left with no"
  "units loses."
  ""
  "The game draws with OpenGL in a 640 x 480 window, which it can enlarge or"
  "show fullscreen. Every game is recorded and can be watched again, or"
  "checked without a window by keldmark-sim."
  ""
  "Two players can also play one game over the network. keldmark-meet, the"
  "meeting server, lets them meet with an invite code from behind their home"
  "routers; its systemd unit is installed but not enabled.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# SDL opens libGL.so.1 (GLX, on X11) and libEGL.so.1 (on Wayland) only at
# run time, so no linked library names them; they are added to the
# dependencies found from the linked ones.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgl1, libegl1")
# Directories as Debian makes them, whatever the umask of whoever packs.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# What the layout script needs to know (CPack hands it every CPACK_ variable).
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/deb_layout.cmake")
set(CPACK_KELDMARK_CHANGELOG "${CMAKE_CURRENT_LIST_DIR}/changelog")
set(CPACK_KELDMARK_STRIP "${CMAKE_STRIP}")
set(CPACK_KELDMARK_VERSION "${PROJECT_VERSION}")
set(CPACK_KELDMARK_MAINTAINER "${KELDMARK_MAINTAINER}")
include(CPack)
