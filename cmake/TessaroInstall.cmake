# The installed layout, relative to any prefix:
#   bin/Tessaro                                  the program
#   lib/tessaro/                                 what only the program loads (TESSARO_INSTALL_PRIVATEDIR):
#     lib/libcore-foundation.so, libdispatch.so  shared stand-ins, found through the RUNPATH (a folder of
#                                                their own: no ldconfig call in the package's scripts)
#     tessaro-capture-guard                      the capture kit's guard process
#     bundles/TessaroVirtualAudio.driver/        the virtual driver bundle
#     plugins/Loopkeep.component/                the sample recorder as an Audio Component bundle
#     plugins/vst3-host.so, vst3-scan            the host of installed VST3 effects and its scanner
#     plugins/lv2-scan                           the scanner of installed LV2 effects
#     plugins/tessaro-effect-host                the process a chain's hosted effects run in
#   lib/vst3/Loopkeep.vst3/                      the sample recorder for any VST3 host
#   share/applications/com.norvane.Tessaro.desktop
#   share/icons/hicolor/<N>x<N>/apps/, scalable/apps/   the application icon
#   share/man/man1/Tessaro.1.gz, share/doc/tessaro/copyright, changelog.gz
# Every RUNPATH is relative to the file ($ORIGIN), so the tree starts wherever it lies.
if(NOT TARGET Tessaro)
  return()
endif()

set(_private ${TESSARO_INSTALL_PRIVATEDIR})
get_directory_property(_icon_sizes DIRECTORY ${PROJECT_SOURCE_DIR}/src/app DEFINITION TESSARO_ICON_SIZES)
get_directory_property(_icon_dir DIRECTORY ${PROJECT_SOURCE_DIR}/src/app DEFINITION TESSARO_ICON_DIR)
set(_arch_folder Contents/${CMAKE_SYSTEM_PROCESSOR}-linux)

install(TARGETS Tessaro RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
set_target_properties(Tessaro PROPERTIES INSTALL_RPATH "$ORIGIN/${TESSARO_PRIVATE_FROM_PROGRAM}/lib")
install(TARGETS core-foundation dispatch LIBRARY DESTINATION ${_private}/lib)
set_target_properties(core-foundation dispatch PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS tessaro-capture-guard RUNTIME DESTINATION ${_private})

set(_driver ${_private}/bundles/TessaroVirtualAudio.driver)
install(TARGETS TessaroVirtualAudio LIBRARY DESTINATION ${_driver}/Contents/MacOS)
set_target_properties(TessaroVirtualAudio PROPERTIES INSTALL_RPATH "$ORIGIN/../../../../lib")
install(FILES ${CMAKE_BINARY_DIR}/bundles/TessaroVirtualAudio.driver/Contents/Info.plist
        DESTINATION ${_driver}/Contents)
install(FILES ${CMAKE_BINARY_DIR}/bundles/TessaroVirtualAudio.driver/Contents/Resources/DeviceIcon.icns
        DESTINATION ${_driver}/Contents/Resources)

if(TARGET Loopkeep)
  set(_component ${_private}/plugins/Loopkeep.component)
  install(TARGETS Loopkeep LIBRARY DESTINATION ${_component}/${_arch_folder})
  install(FILES ${CMAKE_BINARY_DIR}/plugins/Loopkeep.component/Contents/Info.plist DESTINATION ${_component}/Contents)
  install(TARGETS Loopkeep_VST3 LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/vst3/Loopkeep.vst3/${_arch_folder})
endif()
if(TARGET vst3-host)
  # The host of installed VST3 effects and its per-bundle scanner, beside the program's plug-ins.
  install(TARGETS vst3-host LIBRARY DESTINATION ${_private}/plugins)
  install(TARGETS vst3-scan RUNTIME DESTINATION ${_private}/plugins)
  set_target_properties(vst3-host vst3-scan PROPERTIES INSTALL_RPATH "$ORIGIN/../lib")
endif()
install(TARGETS lv2-scan tessaro-effect-host RUNTIME DESTINATION ${_private}/plugins)
set_target_properties(tessaro-effect-host PROPERTIES INSTALL_RPATH "$ORIGIN/../lib")

# The desktop entry names the installed program by the prefix it is installed to (cpack installs
# to its own prefix), so it is written while installing.
install(CODE "
  set(_exec \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/Tessaro\")
  if(IS_ABSOLUTE \"${CMAKE_INSTALL_BINDIR}\")
    set(_exec \"${CMAKE_INSTALL_BINDIR}/Tessaro\")
  endif()
  file(READ \"${PROJECT_SOURCE_DIR}/src/app/main/desktop/com.norvane.Tessaro.desktop.in\" _entry)
  string(REPLACE \"@TESSARO_DESKTOP_EXEC@\" \"\${_exec}\" _entry \"\${_entry}\")
  file(WRITE \"${CMAKE_BINARY_DIR}/src/app/desktop-install/com.norvane.Tessaro.desktop\" \"\${_entry}\")
")
install(FILES ${CMAKE_BINARY_DIR}/src/app/desktop-install/com.norvane.Tessaro.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

foreach(size IN LISTS _icon_sizes)
  install(FILES ${_icon_dir}/${size}x${size}/apps/com.norvane.Tessaro.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/src/app/main/icons/com.norvane.Tessaro.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The manual page and the package's documentation, its copyright and its change log (compressed
# without a time stamp, as Debian wants them).
configure_file(${PROJECT_SOURCE_DIR}/cmake/package/changelog.in ${CMAKE_BINARY_DIR}/package/changelog @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/src/app/main/desktop/Tessaro.1 ${CMAKE_BINARY_DIR}/package/Tessaro.1 COPYONLY)
foreach(file changelog Tessaro.1)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/package/${file}.gz
    COMMAND gzip -9 -n -f -k ${CMAKE_BINARY_DIR}/package/${file}
    DEPENDS ${CMAKE_BINARY_DIR}/package/${file}
    VERBATIM)
endforeach()
add_custom_target(tessaro-package-documents ALL
  DEPENDS ${CMAKE_BINARY_DIR}/package/changelog.gz ${CMAKE_BINARY_DIR}/package/Tessaro.1.gz)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/package/copyright ${CMAKE_BINARY_DIR}/package/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tessaro)
install(FILES ${CMAKE_BINARY_DIR}/package/Tessaro.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
