# The Debian package: `cpack -G DEB` in the build directory makes
# pelorin_<version>_<arch>.deb from everything the build installs (the
# programs, the manual pages, the sysop's files under /usr/share/pelorin),
# with the copyright file, the changelog and the service examples under
# /usr/share/doc/pelorin. Dependencies come from the binaries (dpkg-shlibdeps,
# Debian package dpkg-dev).

# The version is the door's own version text, "Pelorin v1.14" followed by
# the beta sign (E1h) and the beta number: 1.14~beta3, which sorts before
# the release 1.14.
file(READ ${CMAKE_SOURCE_DIR}/records/run_state.cc PELORIN_VERSION_SOURCE)
string(REGEX MATCH "\"Pelorin v([0-9]+\\.[0-9]+)(\\\\xE1\"[ \t\r\n]*\"([0-9]+))?\"" PELORIN_VERSION_MATCH
             "${PELORIN_VERSION_SOURCE}")
if(NOT PELORIN_VERSION_MATCH)
  message(FATAL_ERROR "The version text was not found in records/run_state.cc")
endif()
set(PELORIN_DEB_VERSION ${CMAKE_MATCH_1})
if(CMAKE_MATCH_3)
  set(PELORIN_DEB_VERSION "${PELORIN_DEB_VERSION}~beta${CMAKE_MATCH_3}")
endif()

# Debian wants the changelog compressed, reproducibly (no name, no time).
find_program(PELORIN_GZIP gzip REQUIRED)
set(PELORIN_PACKAGE_DIR ${CMAKE_BINARY_DIR}/package)
configure_file(${CMAKE_SOURCE_DIR}/package/changelog.in ${PELORIN_PACKAGE_DIR}/changelog @ONLY)
add_custom_command(
  OUTPUT ${PELORIN_PACKAGE_DIR}/changelog.gz
  COMMAND ${PELORIN_GZIP} -9nf -k ${PELORIN_PACKAGE_DIR}/changelog
  DEPENDS ${PELORIN_PACKAGE_DIR}/changelog
  VERBATIM)
add_custom_target(package_docs ALL DEPENDS ${PELORIN_PACKAGE_DIR}/changelog.gz)

install(FILES ${CMAKE_SOURCE_DIR}/package/copyright ${PELORIN_PACKAGE_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Templates for the sysop to copy and adapt; nothing is enabled.
install(FILES ${CMAKE_SOURCE_DIR}/package/pelorin-telnet.socket ${CMAKE_SOURCE_DIR}/package/pelorin-telnet@.service
              ${CMAKE_SOURCE_DIR}/package/inetd.conf ${CMAKE_SOURCE_DIR}/package/pelorin-telnet
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pelorin)
set(CPACK_PACKAGE_VERSION ${PELORIN_DEB_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "Pelorin <dev@pelorin.invalid>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Pelorin <dev@pelorin.invalid>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The transfer protocols and the archivers are programs the sysop names.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS lrzsz)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "zip, unzip")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "offline-mail (QWK) door for Spitfire bulletin boards")
# The extended description; CPack indents it and puts the summary first.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Pelorin is started by the board for one caller with a DOOR.SYS drop file.
It builds the caller's new mail into a QWK packet, sends it with the
caller's transfer protocol, and posts the replies of the caller's reply
packet into the board's message bases. Run from an event it does the same
unattended (Auto-Pilot). Callers reach it on a serial line, or over
telnet through inetd or a systemd socket (examples included).

areatag writes the conference short names the door shows; pelzip packs
and unpacks the packets.")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

if(PELORIN_TESTS)
  # Builds the package from this build and checks it (77: no cpack or dpkg).
  add_test(NAME package.deb COMMAND sh ${CMAKE_SOURCE_DIR}/package/check-package.sh ${CMAKE_BINARY_DIR}
                                       ${CMAKE_SOURCE_DIR})
  set_tests_properties(package.deb PROPERTIES SKIP_RETURN_CODE 77 LABELS package)
endif()
