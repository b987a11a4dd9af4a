# The manual page beside the binary, and a Debian package of both:
#   cmake --install BUILD --prefix DIR      DIR/bin/vellix, DIR/share/man/man1/vellix.1.gz
#   cd BUILD && cpack -G DEB                vellix_1.21-1_<arch>.deb, installing under /usr,
#                                           with the copyright file and changelog.Debian.gz
# The package follows Debian policy closely enough that lintian has nothing to
# say about it at the error or warning level (tests/terminal/test_deb.sh).

include(GNUInstallDirs)

# Folders 0755 and files 0644 (the binary 0755) whatever the umask of whoever
# builds the package.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Manual pages are installed compressed with gzip -9n: -n leaves out the name
# and the time, so the same page always makes the same bytes.
find_program(VELLIX_GZIP gzip REQUIRED)
set(vellix_doc_dir ${CMAKE_CURRENT_BINARY_DIR}/doc)
file(MAKE_DIRECTORY ${vellix_doc_dir})

add_custom_command(OUTPUT ${vellix_doc_dir}/vellix.1.gz
  COMMAND ${VELLIX_GZIP} -9n -c ${PROJECT_SOURCE_DIR}/doc/vellix.1 > ${vellix_doc_dir}/vellix.1.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/doc/vellix.1
  VERBATIM)
add_custom_command(OUTPUT ${vellix_doc_dir}/changelog.Debian.gz
  COMMAND ${VELLIX_GZIP} -9n -c ${PROJECT_SOURCE_DIR}/cmake/debian/changelog
    > ${vellix_doc_dir}/changelog.Debian.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/cmake/debian/changelog
  VERBATIM)
add_custom_target(vellix_docs ALL
  DEPENDS ${vellix_doc_dir}/vellix.1.gz ${vellix_doc_dir}/changelog.Debian.gz)
# Building the pager alone (--target vellix) leaves it ready to install.
add_dependencies(vellix vellix_docs)

# The copyright file in Debian's machine-readable format, its licence text
# taken from LICENSE (everything after the copyright line), so the two cannot
# drift apart: each line indented by one space, an empty one written " .".
file(READ ${PROJECT_SOURCE_DIR}/LICENSE vellix_license)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/cmake/debian/copyright.in)
string(REGEX REPLACE "^.*Copyright \\(c\\)[^\n]*\n\n" "" vellix_license "${vellix_license}")
string(REGEX REPLACE "\n+$" "" vellix_license "${vellix_license}")
string(REPLACE "\n" "\n " vellix_license " ${vellix_license}")
string(REPLACE "\n \n" "\n .\n" VELLIX_LICENSE_TEXT "${vellix_license}")

# Default install rules (cmake --install): the manual page; the binary's
# rule is in the top-level CMakeLists.txt.
install(FILES ${vellix_doc_dir}/vellix.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vellix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Vellix developers")
set(CPACK_PACKAGE_CONTACT
  "Seed c59951c2 maintainers <maintainers@users.noreply.c-seed-c59951c2.example>")
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/copyright.in ${vellix_doc_dir}/copyright @ONLY)

# Only in the package: Debian's own documentation files, which a plain
# install under /usr/local has no use for.
install(FILES ${vellix_doc_dir}/copyright ${vellix_doc_dir}/changelog.Debian.gz
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/vellix
  COMPONENT debian EXCLUDE_FROM_ALL)
# What lintian reports that a package made this way cannot change, each with
# its reason.
install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
  RENAME vellix
  COMPONENT debian EXCLUDE_FROM_ALL)
# The packaged binary loses the compilers' .comment notes too, as Debian's
# own packages do (CPACK_STRIP_FILES strips only the symbols).
find_program(VELLIX_OBJCOPY NAMES ${CMAKE_OBJCOPY} objcopy)
if(VELLIX_OBJCOPY)
  install(CODE "execute_process(COMMAND ${VELLIX_OBJCOPY} --remove-section=.comment
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/vellix\"
    COMMAND_ERROR_IS_FATAL ANY)"
    COMPONENT debian EXCLUDE_FROM_ALL)
endif()
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL Unspecified debian)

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
# The Debian revision: 1.21-1 is the first package of release 1.21. It must
# be the version of the newest entry of cmake/debian/changelog.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends: computed by dpkg-shlibdeps from the libraries the binary links.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

include(CPack)
