# SPDX-License-Identifier: MIT
# Install rules.

include(GNUInstallDirs)

set(VZ_PROGRAMS vzdemo vzdemo-render vzdemo-gif vzdemo-assets)
install(TARGETS ${VZ_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# A man page for each program: section 6 for the show, 1 for the tools; the
# version in their headers is the project's.
foreach(page vzdemo.6 vzdemo-render.1 vzdemo-gif.1 vzdemo-assets.1)
  configure_file(${CMAKE_SOURCE_DIR}/docs/man/${page} ${CMAKE_BINARY_DIR}/man/${page} @ONLY)
  string(REGEX REPLACE ".*\\." "man" section ${page})
  install(FILES ${CMAKE_BINARY_DIR}/man/${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/${section})
endforeach()

# The show reads its pictures and music from the current directory: install
# the free asset kit as its data, and a desktop entry that starts it there.
# Both depend on the prefix given at install time (cmake --install --prefix).
install(CODE "
    set(kit \"${CMAKE_INSTALL_DATADIR}/vzdemo\")
    if(NOT IS_ABSOLUTE \"\${kit}\")
      set(kit \"\${CMAKE_INSTALL_PREFIX}/\${kit}\")
    endif()
    message(STATUS \"Installing: asset kit in \$ENV{DESTDIR}\${kit}\")
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${kit}\")
    execute_process(COMMAND \"$<TARGET_FILE:vzdemo-assets>\" \"\$ENV{DESTDIR}\${kit}\"
                    RESULT_VARIABLE rc OUTPUT_QUIET)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR \"vzdemo-assets failed: \${rc}\")
    endif()
    set(VZ_KIT_DIR \"\${kit}\")
    configure_file(\"${CMAKE_SOURCE_DIR}/data/vzdemo.desktop.in\"
                   \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications/vzdemo.desktop\" @ONLY)
    message(STATUS \"Installing: \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications/vzdemo.desktop\")
  ")
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_SOURCE_DIR}/NEWS DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The kit's own licence, beside it.
install(FILES ${CMAKE_SOURCE_DIR}/tools/assets/CC0-1.0.txt DESTINATION ${CMAKE_INSTALL_DATADIR}/vzdemo)

# The icon, drawn by the kit writer: the SVG and its PNGs under hicolor.
set(VZ_ICON_SIZES 48 64 128 256)
set(VZ_ICON_DIR ${CMAKE_BINARY_DIR}/icons)
set(VZ_ICON_FILES ${VZ_ICON_DIR}/vzdemo.svg)
foreach(n ${VZ_ICON_SIZES})
  list(APPEND VZ_ICON_FILES ${VZ_ICON_DIR}/vzdemo-${n}.png)
endforeach()
add_custom_command(OUTPUT ${VZ_ICON_FILES}
                   COMMAND vzdemo-assets --icon ${VZ_ICON_DIR}
                   DEPENDS vzdemo-assets
                   COMMENT "Drawing the icon")
add_custom_target(icons ALL DEPENDS ${VZ_ICON_FILES})
install(FILES ${VZ_ICON_DIR}/vzdemo.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(n ${VZ_ICON_SIZES})
  install(FILES ${VZ_ICON_DIR}/vzdemo-${n}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${n}x${n}/apps RENAME vzdemo.png)
endforeach()

# Software-centre metadata (AppStream), its releases read from NEWS ("vzdemo X.Y.Z (DATE)"
# headings, newest first).
set(VZ_APP_ID org.vzdemo.vzdemo)
set(VZDEMO_HOMEPAGE "https://vzdemo.org" CACHE STRING "The project's home page, for the metadata")
set(VZ_HOMEPAGE ${VZDEMO_HOMEPAGE})
file(STRINGS ${CMAKE_SOURCE_DIR}/NEWS VZ_NEWS_HEADINGS REGEX "^vzdemo [0-9.]+ \\([0-9-]+\\)$")
set(VZ_RELEASES "")
foreach(h ${VZ_NEWS_HEADINGS})
  string(REGEX REPLACE "^vzdemo ([0-9.]+) \\(([0-9-]+)\\)$" "    <release version=\"\\1\" date=\"\\2\"/>" r "${h}")
  string(APPEND VZ_RELEASES "${r}\n")
endforeach()
string(STRIP "${VZ_RELEASES}" VZ_RELEASES)
set(VZ_RELEASES "    ${VZ_RELEASES}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/NEWS)
configure_file(${CMAKE_SOURCE_DIR}/data/vzdemo.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/data/${VZ_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/data/${VZ_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
