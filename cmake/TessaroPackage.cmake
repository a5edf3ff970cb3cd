# The Debian package: `cpack -G DEB` in the build folder packs the installed layout
# (TessaroInstall.cmake) under /usr. Its dependencies are those of the libraries the files link
# (dpkg-shlibdeps; Qt WebEngine's helper process comes with its library's).
set(CPACK_PACKAGE_NAME tessaro)
set(CPACK_PACKAGE_VENDOR "Norvane Systems GmbH")
set(CPACK_PACKAGE_CONTACT "Norvane Systems GmbH <packages@norvane.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "audio mixer and router for microphones and applications")
set(CPACK_PACKAGE_DESCRIPTION "Tessaro mixes the sound of microphones, devices and applications
into separate mixes for monitoring, streaming and recording, with effects
per channel. Its mixes are virtual audio devices other programs record from.")
if(NOT TESSARO_UPDATE_ANCHORS_DIR)
  # A packager reads it in `dpkg -I`: such a package accepts no update the maker signed.
  string(APPEND CPACK_PACKAGE_DESCRIPTION "
This build's software update trusts only the test keys made in its own
build tree (no release trust anchors were given when it was configured).")
endif()
# The program's own version (the main bundle's short version and build number joined by a dot),
# which the software update compares with the feed's and with the package's.
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The shared stand-ins are the package's own: dpkg-shlibdeps finds them where they were built.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/platform/core-foundation
    ${CMAKE_BINARY_DIR}/platform/dispatch)
# The system's audio devices and the programs to capture come through a PipeWire daemon; without
# one the program runs on its simulated devices. Links, the effects store's page and the update's
# installer are opened through xdg-open, which a minimal system lacks.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pipewire, wireplumber, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

# The package built, linted, installed into a scratch root, started there and removed. Packages
# are made from the ordinary build only, not from a sanitizer build.
if(TESSARO_BUILD_TESTS AND TARGET Tessaro AND NOT TESSARO_SANITIZE)
  add_test(NAME package
           COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/src/app/tests/program_package_test.py
                   ${CMAKE_BINARY_DIR}/CPackConfig.cmake)
  set_tests_properties(package PROPERTIES RESOURCE_LOCK tessaro-program TIMEOUT 900
    ENVIRONMENT "PYTHONDONTWRITEBYTECODE=1")
  tessaro_pipewire_session(package)
endif()
