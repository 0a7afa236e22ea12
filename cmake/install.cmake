# Install rules.

include(GNUInstallDirs)

set(VZ_PROGRAMS vzdemo vzdemo-render vzdemo-gif vzdemo-assets)
install(TARGETS ${VZ_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# A man page for each program: section 6 for the show, 1 for the tools.
install(FILES ${CMAKE_SOURCE_DIR}/docs/man/vzdemo.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
foreach(t vzdemo-render vzdemo-gif vzdemo-assets)
  install(FILES ${CMAKE_SOURCE_DIR}/docs/man/${t}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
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
