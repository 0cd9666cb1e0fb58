# SPDX-License-Identifier: MIT
# What `cmake --install` puts where (GNUInstallDirs), and the Debian package
# that CPack makes of it (in a KONTO_DISTRIBUTION build, see script/package):
#
#   bin/kontoverwaltung
#   share/man/man1/kontoverwaltung.1.gz       the German manual page, also
#   share/man/de/man1/kontoverwaltung.1.gz    where German is asked for
#   share/doc/kontoverwaltung/README.md
#   share/doc/kontoverwaltung/LICENSE         (in the Debian package:
#                                              copyright and changelog.gz)
#
# Nothing else: the tests, the benchmark and GoogleTest install nothing.

include(GNUInstallDirs)
include(${CMAKE_CURRENT_LIST_DIR}/source-state.cmake)

# The date of the manual page and of the package's changelog: the time of
# SOURCE_DATE_EPOCH where it is set, else that of the commit, else now.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(konto_epoch "$ENV{SOURCE_DATE_EPOCH}")
else()
  konto_source_state(${CMAKE_SOURCE_DIR} ${PROJECT_VERSION} konto_sources)
  set(konto_epoch "${konto_sources_EPOCH}")
endif()
if(konto_epoch STREQUAL "")
  string(TIMESTAMP KONTO_MANUAL_DATE "%Y-%m-%d" UTC)
  string(TIMESTAMP KONTO_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
else()
  # string(TIMESTAMP) reads the time from SOURCE_DATE_EPOCH.
  set(konto_saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
  set(ENV{SOURCE_DATE_EPOCH} "${konto_epoch}")
  string(TIMESTAMP KONTO_MANUAL_DATE "%Y-%m-%d" UTC)
  string(TIMESTAMP KONTO_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
  set(ENV{SOURCE_DATE_EPOCH} "${konto_saved_epoch}")
endif()

# The manual page, with the version and the date filled in, and compressed
# without a name or time in the header, so that it is the same every time.
set(KONTO_MANUAL ${CMAKE_BINARY_DIR}/kontoverwaltung.1)
configure_file(docs/kontoverwaltung.1.in ${KONTO_MANUAL} @ONLY)

if(NOT WIN32)
  find_program(KONTO_GZIP gzip REQUIRED)
  add_custom_command(OUTPUT ${KONTO_MANUAL}.gz
    COMMAND ${KONTO_GZIP} -9 -n -c ${KONTO_MANUAL} > ${KONTO_MANUAL}.gz
    DEPENDS ${KONTO_MANUAL}
    COMMENT "Compressing the manual page")
  add_custom_target(konto_manual ALL DEPENDS ${KONTO_MANUAL}.gz)

  # Directories as Debian wants them, whatever the umask.
  set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  install(TARGETS kontoverwaltung RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${KONTO_MANUAL}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${KONTO_MANUAL}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/de/man1)
  install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

if(WIN32 OR NOT KONTO_DISTRIBUTION)
  if(NOT WIN32)
    install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
  endif()
  return()
endif()

# The Debian package: kontoverwaltung_VERSION_amd64.deb.
set(KONTO_PACKAGE_MAINTAINER "kontoverwaltung authors <kontoverwaltung@example.invalid>"
  CACHE STRING "The Maintainer of the Debian package, \"Name <address>\"")

# The licence as Debian's machine-readable copyright file, its text taken
# from LICENSE (the lines after the copyright line), each line indented by
# one space and an empty one written as " .".
file(READ LICENSE konto_licence)
string(REGEX REPLACE "^.*Copyright \\(c\\) ([^\n]*)\n\n" "" konto_licence_text "${konto_licence}")
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" konto_holder "${konto_licence}")
set(konto_holder "${CMAKE_MATCH_1}")
string(STRIP "${konto_licence_text}" konto_licence_text)
string(REPLACE "\n\n" "\n.\n" konto_licence_text "${konto_licence_text}")
string(REPLACE "\n" "\n " konto_licence_text "${konto_licence_text}")
file(WRITE ${CMAKE_BINARY_DIR}/debian/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: kontoverwaltung

Files: *
Copyright: ${konto_holder}
License: Expat
 ${konto_licence_text}
")

configure_file(packaging/changelog.in ${CMAKE_BINARY_DIR}/debian/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/debian/changelog.gz
  COMMAND ${KONTO_GZIP} -9 -n -c ${CMAKE_BINARY_DIR}/debian/changelog
          > ${CMAKE_BINARY_DIR}/debian/changelog.gz
  DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog
  COMMENT "Compressing the package's changelog")
add_custom_target(konto_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/debian/copyright ${CMAKE_BINARY_DIR}/debian/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kontoverwaltung)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KONTO_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The server store loads libpq when a run names a server, so dpkg-shlibdeps
# does not see it: the package depends on it as dpkg-shlibdeps would write
# it for a program linked with it, from the shlibs entry of the Debian
# package that holds the library (libpq5 (>= ...)).
if(KONTO_LIBPQ_LIBRARY)
  get_filename_component(konto_libpq_real "${KONTO_LIBPQ_LIBRARY}" REALPATH)
  execute_process(COMMAND dpkg-query -S "${konto_libpq_real}"
    OUTPUT_VARIABLE konto_libpq_owner RESULT_VARIABLE failed ERROR_QUIET)
  if(NOT failed AND konto_libpq_owner MATCHES "^([^:,]+)")
    set(konto_libpq_package "${CMAKE_MATCH_1}")
    execute_process(COMMAND dpkg-query --control-show ${konto_libpq_package} shlibs
      OUTPUT_VARIABLE konto_libpq_shlibs ERROR_QUIET)
    # "libpq 5 libpq5 (>= 15.18)"
    if(konto_libpq_shlibs MATCHES "(^|\n)libpq [0-9]+ ([^\n]+)")
      set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_2}")
    else()
      set(CPACK_DEBIAN_PACKAGE_DEPENDS "${konto_libpq_package}")
    endif()
  else()
    message(FATAL_ERROR "No Debian package holds ${konto_libpq_real}, so the package's "
      "dependency on libpq is unknown")
  endif()
endif()
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "console program for a bank clerk's accounts")
file(READ packaging/description CPACK_DEBIAN_PACKAGE_DESCRIPTION)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
include(CPack)
