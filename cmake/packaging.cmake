# Installation and the Debian package: the three programs, their man pages, a desktop entry
# with an icon rendered from the hall, the README, the docs and the licence.
#   cmake --install build [--prefix DIR]     (default prefix /usr/local)
#   cd build && cpack -G DEB                 (raydemo_VERSION_ARCH.deb, prefix /usr)
if(EMSCRIPTEN)
  return()  # the browser build installs nothing
endif()
include(GNUInstallDirs)

set(raydemo_programs "")
foreach(program raydemo raydemo-fixed raytool)
  if(TARGET ${program})
    list(APPEND raydemo_programs ${program})
  endif()
endforeach()
install(TARGETS ${raydemo_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Man pages, the version filled in and compressed as Debian keeps them; raydemo-fixed's page
# is raydemo's, through a link.
set(raydemo_man ${PROJECT_BINARY_DIR}/man)
find_program(GZIP_PROGRAM gzip REQUIRED)
set(raydemo_man_pages "")
foreach(page raydemo.6 raytool.1)
  configure_file(${PROJECT_SOURCE_DIR}/docs/man/${page}.in ${raydemo_man}/${page} @ONLY)
  add_custom_command(OUTPUT ${raydemo_man}/${page}.gz
                     COMMAND ${GZIP_PROGRAM} -9nkf ${page}
                     WORKING_DIRECTORY ${raydemo_man}
                     DEPENDS ${raydemo_man}/${page}
                     COMMENT "Compressing the man page ${page}")
  list(APPEND raydemo_man_pages ${raydemo_man}/${page}.gz)
endforeach()
file(CREATE_LINK raydemo.6.gz ${raydemo_man}/raydemo-fixed.6.gz SYMBOLIC)
add_custom_target(raydemo_man_pages ALL DEPENDS ${raydemo_man_pages})
install(FILES ${raydemo_man}/raydemo.6.gz ${raydemo_man}/raydemo-fixed.6.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${raydemo_man}/raytool.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The desktop entry and its icon: the hall at 128 x 128. Rendered at a size other than the
# demo's 320 x 200, raytool's PNG carries no pixel shape: square pixels, as an icon wants.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/raydemo.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
if(TARGET raytool AND RAYDEMO_PNG AND NOT CMAKE_CROSSCOMPILING)
  set(raydemo_icon ${PROJECT_BINARY_DIR}/packaging/raydemo.png)
  add_custom_command(OUTPUT ${raydemo_icon}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging
                     COMMAND raytool render --size=128x128 --format=png --output=${raydemo_icon}
                     DEPENDS raytool
                     COMMENT "Rendering the icon")
  add_custom_target(raydemo_icon ALL DEPENDS ${raydemo_icon})
  install(FILES ${raydemo_icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps)
endif()

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
# docs/ keeps its place beside the README, whose links point into it.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs
        FILES_MATCHING PATTERN "*.md" PATTERN man EXCLUDE)

# CPack: a .deb whose dependencies are the Debian packages of the libraries the programs
# link (dpkg-shlibdeps, from dpkg-dev).
set(CPACK_PACKAGE_NAME raydemo)
set(CPACK_PACKAGE_VENDOR "the raydemo developers")
set(CPACK_PACKAGE_CONTACT "the raydemo developers <maintainers@raydemo.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "1990s DOS ray-tracing demo on a small virtual PC")
set(CPACK_PACKAGE_DESCRIPTION
    "A faithful port of a 1990s DOS ray-tracing demo: a hall with pillars and a mirror sphere \
(raydemo) and three spheres over a checkerboard (raydemo-fixed), drawn by the demo's own code \
on a virtual PC and shown in a window, in a terminal, or as a PNG capture. raytool renders \
stills, the palette, textures and statistics from the same modules.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
