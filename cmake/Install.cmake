# Installs the window and the companion as a desktop program (cmake --install), and packages
# them for Debian (cpack -G DEB). The test binaries, the benchmarks and the build-time tools are
# not installed.
include(GNUInstallDirs)

set(KVL_APP_ID com.karvell.kvlrtr)
set(KVL_HOMEPAGE "https://karvell.com/kvlrtr"
    CACHE STRING "Web home of the program, named in the AppStream metainfo and the package")
set(KVL_MAINTAINER
    "Seed 5a569ad6 maintainers <maintainers@users.noreply.c-seed-5a569ad6.example>"
    CACHE STRING "Maintainer field of the Debian package")
# The bitmap sizes of the icon, beside the scalable SVG, for menus that want them.
set(KVL_ICON_SIZES 16 24 32 48 64 128 256)

set(KVL_DIST_DIR ${CMAKE_SOURCE_DIR}/dist)
set(KVL_DIST_BUILD_DIR ${CMAKE_BINARY_DIR}/dist)

install(TARGETS kvlrtr kvlrtr-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The network transport, where the programs look for it relative to their folder.
install(TARGETS kvlrtr-network LIBRARY DESTINATION ${KVL_NETWORK_TRANSPORT_INSTALL_DIR})

# Icon: the SVG the window compiles in, and bitmaps drawn from it at build time.
add_executable(kvlrtr-render-icon ${CMAKE_SOURCE_DIR}/tools/render_icon.cpp)
target_link_libraries(kvlrtr-render-icon PRIVATE Qt6::Gui Qt6::Svg)
set(KVL_ICON_SVG ${CMAKE_SOURCE_DIR}/resources/kvlrtr.svg)
set(KVL_ICON_PNGS "")
foreach(size IN LISTS KVL_ICON_SIZES)
  list(APPEND KVL_ICON_PNGS ${KVL_DIST_BUILD_DIR}/icons/${size}x${size}/apps/${KVL_APP_ID}.png)
endforeach()
add_custom_command(
  OUTPUT ${KVL_ICON_PNGS}
  COMMAND kvlrtr-render-icon ${KVL_ICON_SVG} ${KVL_DIST_BUILD_DIR}/icons ${KVL_APP_ID}
          ${KVL_ICON_SIZES}
  DEPENDS kvlrtr-render-icon ${KVL_ICON_SVG}
  COMMENT "Drawing the icon for the icon theme")

# Man pages: the version filled in, compressed as Debian installs them.
set(KVL_MAN_PAGES "")
foreach(page kvlrtr.1 kvlrtr-cli.1)
  configure_file(${KVL_DIST_DIR}/${page}.in ${KVL_DIST_BUILD_DIR}/man/${page} @ONLY)
  add_custom_command(
    OUTPUT ${KVL_DIST_BUILD_DIR}/man/${page}.gz
    COMMAND gzip -9 -n -c ${KVL_DIST_BUILD_DIR}/man/${page} > ${KVL_DIST_BUILD_DIR}/man/${page}.gz
    DEPENDS ${KVL_DIST_BUILD_DIR}/man/${page}
    COMMENT "Compressing the manual page ${page}")
  list(APPEND KVL_MAN_PAGES ${KVL_DIST_BUILD_DIR}/man/${page}.gz)
endforeach()
# The README and the package's changelog beside it, compressed as Debian keeps its documents.
# The changelog's newest entry gives the package its version: the program's version and the
# Debian revision.
set(KVL_CHANGELOG ${KVL_DIST_DIR}/changelog)
file(STRINGS ${KVL_CHANGELOG} KVL_CHANGELOG_HEAD LIMIT_COUNT 1)
if(NOT KVL_CHANGELOG_HEAD MATCHES "^kvlrtr \\((${PROJECT_VERSION})-([0-9]+)\\) ")
  message(FATAL_ERROR "The newest entry of ${KVL_CHANGELOG} is not for version "
                      "${PROJECT_VERSION}: \"${KVL_CHANGELOG_HEAD}\"")
endif()
set(KVL_DEBIAN_REVISION ${CMAKE_MATCH_2})
set(KVL_DOCS "")
set(KVL_DOC_SOURCES ${CMAKE_SOURCE_DIR}/README.md ${KVL_CHANGELOG})
set(KVL_DOC_NAMES README.md changelog.Debian)
foreach(source name IN ZIP_LISTS KVL_DOC_SOURCES KVL_DOC_NAMES)
  add_custom_command(
    OUTPUT ${KVL_DIST_BUILD_DIR}/doc/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KVL_DIST_BUILD_DIR}/doc
    COMMAND gzip -9 -n -c ${source} > ${KVL_DIST_BUILD_DIR}/doc/${name}.gz
    DEPENDS ${source}
    COMMENT "Compressing ${name}")
  list(APPEND KVL_DOCS ${KVL_DIST_BUILD_DIR}/doc/${name}.gz)
endforeach()
add_custom_target(kvlrtr-desktop-files ALL DEPENDS ${KVL_ICON_PNGS} ${KVL_MAN_PAGES} ${KVL_DOCS})

configure_file(${KVL_DIST_DIR}/${KVL_APP_ID}.metainfo.xml.in
               ${KVL_DIST_BUILD_DIR}/${KVL_APP_ID}.metainfo.xml @ONLY)

install(FILES ${KVL_DIST_DIR}/${KVL_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${KVL_DIST_BUILD_DIR}/${KVL_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${KVL_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${KVL_APP_ID}.svg)
foreach(size IN LISTS KVL_ICON_SIZES)
  install(FILES ${KVL_DIST_BUILD_DIR}/icons/${size}x${size}/apps/${KVL_APP_ID}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${KVL_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${KVL_DIST_DIR}/kvlrtr-cli.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME kvlrtr-cli)
# Debian names the licence of a package this way; it is the MIT licence text.
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
install(FILES ${KVL_DOCS} DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Lintian's checks that do not apply to a package built outside Debian's archive, each with why.
install(FILES ${KVL_DIST_DIR}/kvlrtr.lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME kvlrtr)

# Debian package: cpack -G DEB in the build folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kvlrtr)
set(CPACK_PACKAGE_VENDOR Karvell)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${KVL_DEBIAN_REVISION})
set(CPACK_PACKAGE_CONTACT ${KVL_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "router protocol test program for serial-line routers")
# dpkg shows the long description as it is written: lines under 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
    "A desktop tool for broadcast engineers who install or debug video and audio
routers controlled over a serial line. It builds the frames of sixteen router
protocols (Leitch, Pesa, GVG-7000, ProBel, Evertz/Quartz and more) for Take,
Lock, Unlock and Query, sends them to a serial port, shows what went out and
what came back as text and hex, and decodes Pesa status answers.

The command-line companion kvlrtr-cli builds, sends, decodes and watches the
same frames from a shell script or a test rig, without a display.")
set(CPACK_PACKAGE_HOMEPAGE_URL ${KVL_HOMEPAGE})
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# No maintainer scripts: CPack writes ldconfig calls only for a shared object in /usr/lib or a
# folder right below it, and the module's folder is one further down (lib/<multiarch>/kvlrtr).
# A package without them leaves nothing behind on removal, not even the "rc" state.
# The Qt 6 libraries and the rest, as dpkg-shlibdeps finds them in the binaries and in the
# network transport (Qt Network). The window's icon is compiled in as bitmaps, so no SVG
# plug-in is needed at run time.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
