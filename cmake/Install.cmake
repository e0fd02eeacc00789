# What `make install` lays out: both programs, the help document, the icon in the hicolor theme,
# the desktop entry and its AppStream metadata, the manual pages and the runner's systemd user units.
if(TARGET tervane)
  install(TARGETS tervane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(TARGET tervane-run)
  install(TARGETS tervane-run RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES ${CMAKE_SOURCE_DIR}/docs/tervup.html DESTINATION ${CMAKE_INSTALL_DATADIR}/tervane/help OPTIONAL)
install(FILES ${CMAKE_SOURCE_DIR}/tools/tervane.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/tools/tervane.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_SOURCE_DIR}/tools/tervane.1 ${CMAKE_SOURCE_DIR}/tools/tervane-run.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The service starts the runner by the absolute path it is installed to, since a user manager's
# PATH need not hold the prefix. User units live in lib/systemd/user whatever the library folder.
set(TERVANE_SERVICE_UNIT ${CMAKE_BINARY_DIR}/systemd/tervane-run@.service)
set(TERVANE_TIMER_UNIT ${CMAKE_SOURCE_DIR}/tools/tervane-run@.timer)
configure_file(${CMAKE_SOURCE_DIR}/tools/tervane-run@.service.in ${TERVANE_SERVICE_UNIT} @ONLY)
install(FILES ${TERVANE_SERVICE_UNIT} ${TERVANE_TIMER_UNIT} DESTINATION lib/systemd/user)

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
  install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(tervane-icon ALL DEPENDS ${icons})
install(FILES ${CMAKE_SOURCE_DIR}/resources/tervane.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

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
        DESTINATION ${TERVANE_BASH_COMPLETIONS} RENAME tervane-run)
install(FILES ${CMAKE_SOURCE_DIR}/tools/completion/_tervane-run
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
