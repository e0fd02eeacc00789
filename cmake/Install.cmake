# SPDX-License-Identifier: GPL-3.0-or-later
# What `make install` lays out: both programs, the help document, the icon in the hicolor theme,
# the desktop entry and its AppStream metadata, the manual pages and the runner's systemd user units.
# Each file belongs to the install component of the package that carries it: tervane (the program
# with its window) or tervane-run (the headless runner, which needs no desktop).
if(TARGET tervane)
  install(TARGETS tervane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tervane)
endif()
if(TARGET tervane-run)
  install(TARGETS tervane-run RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tervane-run)
endif()
# The program reads its help from share/tervane/help (TERVANE_INSTALLED_DOCS), which stays even
# where a system leaves out share/doc. The documentation folder has a relative link to it, for
# reading, so that the page is installed once and the link holds under any prefix or DESTDIR.
install(FILES ${CMAKE_SOURCE_DIR}/docs/tervup.html DESTINATION ${CMAKE_INSTALL_DATADIR}/tervane/help
        COMPONENT tervane)
file(RELATIVE_PATH help_from_docs ${CMAKE_INSTALL_FULL_DOCDIR} ${CMAKE_INSTALL_FULL_DATADIR}/tervane/help/tervup.html)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/doc)
file(CREATE_LINK ${help_from_docs} ${CMAKE_BINARY_DIR}/doc/tervup.html SYMBOLIC)
install(FILES ${CMAKE_BINARY_DIR}/doc/tervup.html DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT tervane)

# A desktop entry's Exec is looked up on PATH, which holds the bin of /usr and of /usr/local but
# of no other prefix: there it names the program by its absolute path.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr" OR CMAKE_INSTALL_PREFIX STREQUAL "/usr/local")
  set(TERVANE_DESKTOP_EXEC tervane)
else()
  set(TERVANE_DESKTOP_EXEC ${CMAKE_INSTALL_FULL_BINDIR}/tervane)
endif()
set(TERVANE_DESKTOP_FILE ${CMAKE_BINARY_DIR}/desktop/org.tervane.Backup.desktop)
configure_file(${CMAKE_SOURCE_DIR}/tools/org.tervane.Backup.desktop.in ${TERVANE_DESKTOP_FILE} @ONLY)
install(FILES ${TERVANE_DESKTOP_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT tervane)
install(FILES ${CMAKE_SOURCE_DIR}/tools/org.tervane.Backup.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT tervane)
install(FILES ${CMAKE_SOURCE_DIR}/tools/org.tervane.Backup.Runner.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT tervane-run)

# The manual pages name the programs and the help by the prefix they are installed under.
set(TERVANE_MANUAL ${CMAKE_BINARY_DIR}/man/tervane.1)
set(TERVANE_RUN_MANUAL ${CMAKE_BINARY_DIR}/man/tervane-run.1)
configure_file(${CMAKE_SOURCE_DIR}/tools/tervane.1.in ${TERVANE_MANUAL} @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/tools/tervane-run.1.in ${TERVANE_RUN_MANUAL} @ONLY)
install(FILES ${TERVANE_MANUAL} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tervane)
install(FILES ${TERVANE_RUN_MANUAL} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tervane-run)

# The service starts the runner by the absolute path it is installed to, since a user manager's
# PATH need not hold the prefix. User units live in lib/systemd/user whatever the library folder.
set(TERVANE_SERVICE_UNIT ${CMAKE_BINARY_DIR}/systemd/tervane-run@.service)
set(TERVANE_TIMER_UNIT ${CMAKE_SOURCE_DIR}/tools/tervane-run@.timer)
configure_file(${CMAKE_SOURCE_DIR}/tools/tervane-run@.service.in ${TERVANE_SERVICE_UNIT} @ONLY)
install(FILES ${TERVANE_SERVICE_UNIT} ${TERVANE_TIMER_UNIT} DESTINATION lib/systemd/user COMPONENT tervane-run)

# The icon: its scalable drawing, and a PNG at each fixed size of the hicolor theme drawn from it
# (16 by hand) by the same code that draws the window's icon.
set(TERVANE_ICON_SIZES 16 22 24 32 48 64 128 256 512)
add_executable(write-icon ${CMAKE_SOURCE_DIR}/tools/write_icon.cpp)
target_link_libraries(write-icon PRIVATE tervane_resources tervane_qt)
set(icons)
foreach(size ${TERVANE_ICON_SIZES})
  set(icon ${CMAKE_BINARY_DIR}/icons/${size}x${size}/tervane.png)
  add_custom_command(OUTPUT ${icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:write-icon> ${size} ${icon}
    DEPENDS write-icon
    COMMENT "Writing the icon at ${size} x ${size}")
  list(APPEND icons ${icon})
  install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps COMPONENT tervane)
endforeach()
add_custom_target(tervane-icon ALL DEPENDS ${icons})
install(FILES ${CMAKE_SOURCE_DIR}/resources/tervane.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT tervane)

# The runner's shell completion. bash-completion's folder is taken from its pkg-config file when
# there is one, relative to its prefix so that the install prefix applies; zsh's is Debian's folder
# for completions that packages bring.
set(TERVANE_BASH_COMPLETIONS ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  pkg_get_variable(bash_completions bash-completion completionsdir)
  pkg_get_variable(bash_completion_prefix bash-completion prefix)
  if(bash_completions AND bash_completion_prefix)
    string(REGEX REPLACE "^${bash_completion_prefix}/" "" TERVANE_BASH_COMPLETIONS ${bash_completions})
  endif()
endif()
install(FILES ${CMAKE_SOURCE_DIR}/tools/completion/tervane-run.bash
        DESTINATION ${TERVANE_BASH_COMPLETIONS} RENAME tervane-run COMPONENT tervane-run)
install(FILES ${CMAKE_SOURCE_DIR}/tools/completion/_tervane-run
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions COMPONENT tervane-run)

# `make uninstall` removes what the last install laid out, as its install_manifest.txt lists it.
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_BINARY_DIR}/install_manifest.txt
          "-DFOLDERS=${CMAKE_INSTALL_FULL_DATADIR}/tervane$<SEMICOLON>${CMAKE_INSTALL_FULL_DOCDIR}"
          -P ${CMAKE_SOURCE_DIR}/cmake/Uninstall.cmake
  COMMENT "Removing what install_manifest.txt lists"
  VERBATIM)
