# The manual page beside the binary, and a Debian package of both:
#   cmake --install BUILD --prefix DIR      DIR/bin/vellix, DIR/share/man/man1/vellix.1
#   cd BUILD && cpack -G DEB                vellix_1.21_<arch>.deb, installing under /usr

include(GNUInstallDirs)

install(FILES ${PROJECT_SOURCE_DIR}/doc/vellix.1
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vellix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Vellix")
set(CPACK_PACKAGE_CONTACT
  "Seed c59951c2 maintainers <maintainers@users.noreply.c-seed-c59951c2.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "full-screen pager for plain text with the keys of a PC pager")
# The summary above becomes the first line of the package's description;
# CPack indents the lines below it and marks the empty one as Debian wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Vellix shows text files, or its standard input, 24 lines at a time with a
prompt on the 25th line, and takes single-key commands with typed counts:
next screen, line or half screen, rewind, next and previous file, open a
file by name, run a command or a shell, run your editor on the file.

It behaves exactly as a classic PC pager did, screen for screen and message
for message, on today's terminals. Keys come from the terminal, so it can
stand at the end of a pipe; control bytes and bytes that are not UTF-8 are
shown as the PC's glyphs, so no file can drive the terminal.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends: computed by dpkg-shlibdeps from the libraries the binary links.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

include(CPack)
