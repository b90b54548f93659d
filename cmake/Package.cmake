# SPDX-License-Identifier: GPL-3.0-or-later
# Installing and packaging: the program, its README, its manual page and
# the Debian documents a package carries (machine-readable copyright,
# changelog.Debian.gz), nothing of the tests. The Debian package depends
# on the shared libraries the binary links (dpkg-shlibdeps, from dpkg-dev).
# scripts/package builds it in Release and checks it with lintian.
include(GNUInstallDirs)

set(CPACK_PACKAGE_CONTACT "varno developers <varno@example.org>"
    CACHE STRING "Maintainer of the Debian package: Name <address>")
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(VARNO_DEBIAN_VERSION "${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")

# The manual page and the changelog gzipped as Debian wants them: best
# compression and no name or time stamp inside, so a rebuild gives the
# same bytes.
find_program(GZIP gzip REQUIRED)
configure_file(packaging/changelog.Debian.in ${CMAKE_BINARY_DIR}/changelog.Debian @ONLY)
set(gzipped)
foreach(pair "docs/varno.1:varno.1.gz" "${CMAKE_BINARY_DIR}/changelog.Debian:changelog.Debian.gz")
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 source)
  list(GET pair 1 target)
  get_filename_component(source "${source}" ABSOLUTE BASE_DIR ${CMAKE_SOURCE_DIR})
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${target}
                     COMMAND ${GZIP} -9 -n -c ${source} > ${CMAKE_BINARY_DIR}/${target}
                     DEPENDS ${source}
                     VERBATIM)
  list(APPEND gzipped ${CMAKE_BINARY_DIR}/${target})
endforeach()
add_custom_target(varno_documents ALL DEPENDS ${gzipped})

# VARNO_PACKAGE_DOCUMENTS off: the Debian source package (debian/) brings
# its own copyright, changelog and lintian override.
option(VARNO_PACKAGE_DOCUMENTS "Install the copyright, changelog.Debian.gz and lintian override" ON)
install(TARGETS varno RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(VARNO_PACKAGE_DOCUMENTS)
  install(FILES packaging/copyright ${CMAKE_BINARY_DIR}/changelog.Debian.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME varno)
endif()
install(FILES ${CMAKE_BINARY_DIR}/varno.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_PACKAGE_NAME varno)
set(CPACK_PACKAGE_VENDOR "the varno developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "contest logger with a CW keyer for the Norwegian county contest")
# The synopsis comes from the summary above; CPack indents these lines
# and writes an empty one as " .".
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "varno logs the Norwegian county contest, a CW contest in four periods
on 80 and 40 m in which stations exchange the report and their county:
each QSO scores 2 points and every county is a multiplier once per
period and band. It is a single-operator logger for an 80x25 text
terminal: dupe check, score and multipliers on screen, every QSO
written to disk the moment it is logged, the printed entry for the
contest manager, ADIF and Cabrillo.

Its built-in Morse keyer sends the function-key messages and typed text
by DTR keying of a serial port or the Select-In line of a parallel
port, with a sidetone on the sound card; it can also hand the text to a
WinKeyer or to the radio's own keyer through Hamlib's rigctld.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Files and folders owned by root with the modes Debian policy gives.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
