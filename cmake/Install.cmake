# What `make install` lays out: both programs, the help document, the icon in the hicolor theme,
# the desktop entry, the runner's manual page and its systemd user units.
if(TARGET tervane)
  install(TARGETS tervane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(TARGET tervane-run)
  install(TARGETS tervane-run RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES ${CMAKE_SOURCE_DIR}/docs/tervup.html DESTINATION ${CMAKE_INSTALL_DATADIR}/tervane/help OPTIONAL)
install(FILES ${CMAKE_SOURCE_DIR}/tools/tervane.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/tools/tervane-run.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The service starts the runner by the absolute path it is installed to, since a user manager's
# PATH need not hold the prefix. User units live in lib/systemd/user whatever the library folder.
set(TERVANE_SERVICE_UNIT ${CMAKE_BINARY_DIR}/systemd/tervane-run@.service)
set(TERVANE_TIMER_UNIT ${CMAKE_SOURCE_DIR}/tools/tervane-run@.timer)
configure_file(${CMAKE_SOURCE_DIR}/tools/tervane-run@.service.in ${TERVANE_SERVICE_UNIT} @ONLY)
install(FILES ${TERVANE_SERVICE_UNIT} ${TERVANE_TIMER_UNIT} DESTINATION lib/systemd/user)

if(EXISTS ${CMAKE_SOURCE_DIR}/resources/resources.h)
  add_executable(write-icon ${CMAKE_SOURCE_DIR}/tools/write_icon.cpp)
  target_link_libraries(write-icon PRIVATE tervane_resources Qt6::Gui)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/tervane.png
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:write-icon> ${CMAKE_BINARY_DIR}/tervane.png
    DEPENDS write-icon
    COMMENT "Writing the icon")
  add_custom_target(tervane-icon ALL DEPENDS ${CMAKE_BINARY_DIR}/tervane.png)
  install(FILES ${CMAKE_BINARY_DIR}/tervane.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps)
endif()
