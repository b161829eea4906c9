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

# A desktop entry for each program, one icon (the hall, rendered by raytool at build time
# at each usual hicolor size: square pixels, as an icon wants) and the AppStream metadata
# that software centres read.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/raydemo.desktop
              ${PROJECT_SOURCE_DIR}/packaging/raydemo-fixed.desktop
              ${PROJECT_SOURCE_DIR}/packaging/raydemo-walk.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(${PROJECT_SOURCE_DIR}/packaging/org.raydemo.raydemo.metainfo.xml.in
               ${PROJECT_BINARY_DIR}/packaging/org.raydemo.raydemo.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/packaging/org.raydemo.raydemo.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
if(TARGET raytool AND RAYDEMO_PNG AND NOT CMAKE_CROSSCOMPILING)
  set(raydemo_icons "")
  foreach(size 16 24 32 48 64 128 256)
    set(icon ${PROJECT_BINARY_DIR}/packaging/icons/${size}x${size}/raydemo.png)
    add_custom_command(OUTPUT ${icon}
                       COMMAND ${CMAKE_COMMAND} -E make_directory
                               ${PROJECT_BINARY_DIR}/packaging/icons/${size}x${size}
                       COMMAND raytool render --size=${size}x${size} --format=png --output=${icon}
                       DEPENDS raytool
                       COMMENT "Rendering the ${size}x${size} icon")
    list(APPEND raydemo_icons ${icon})
    install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  add_custom_target(raydemo_icon ALL DEPENDS ${raydemo_icons})
endif()

# The Debian changelog, compressed as Debian keeps it (lintian wants one in every package).
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${PROJECT_BINARY_DIR}/packaging/changelog
               @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/packaging/changelog.gz
                   COMMAND ${GZIP_PROGRAM} -9nkf changelog
                   WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/packaging
                   DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog
                   COMMENT "Compressing the changelog")
add_custom_target(raydemo_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/packaging/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
# docs/ keeps its place beside the README, whose links point into it.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs
        FILES_MATCHING PATTERN "*.md" PATTERN "*.png" PATTERN man EXCLUDE)

# CPack: a .deb whose dependencies are the Debian packages of the libraries the programs
# link (dpkg-shlibdeps, from dpkg-dev).
set(CPACK_PACKAGE_NAME raydemo)
set(CPACK_PACKAGE_VENDOR "the raydemo developers")
set(CPACK_PACKAGE_CONTACT "the raydemo developers <maintainers@raydemo.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "1990s DOS ray-tracing demo on a small virtual PC")
# The long description in lines of at most 80 columns, as Debian's control files keep them.
set(CPACK_PACKAGE_DESCRIPTION
    "A faithful port of a 1990s DOS ray-tracing demo: a hall with pillars and a
mirror sphere (raydemo) and three spheres over a checkerboard (raydemo-fixed),
drawn by the demo's own code on a virtual PC and shown in a window, in a
terminal, or as a PNG capture. raytool renders stills, the palette, textures
and statistics from the same modules.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# A demo and its tools, not a game: the programs live in /usr/bin.
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
