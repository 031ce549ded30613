# Smoke run of the desktop binary on a virtual X display. The X server, the application and the web view's
# own processes keep about three cores busy.
if(TARGET pelto)
  find_program(XVFB_EXECUTABLE Xvfb)
  if(XVFB_EXECUTABLE)
    add_test(NAME smoke.desktop COMMAND bash ${CMAKE_SOURCE_DIR}/tests/smoke/desktop_smoke.sh $<TARGET_FILE:pelto>)
    set_tests_properties(smoke.desktop PROPERTIES TIMEOUT 180 PROCESSORS 3 LABELS smoke)
    # The watchdog locks an idle vault and the page hears "vault-locked" (a minute of real idle time).
    add_test(NAME smoke.desktop_autolock
             COMMAND bash ${CMAKE_SOURCE_DIR}/tests/smoke/desktop_smoke.sh $<TARGET_FILE:pelto> autolock)
    set_tests_properties(smoke.desktop_autolock PROPERTIES TIMEOUT 240 PROCESSORS 3 LABELS smoke)
    # One window per data folder: second starts with and without the session bus.
    find_program(DBUS_RUN_SESSION dbus-run-session)
    find_program(XWININFO xwininfo)
    find_program(XPROP xprop)
    if(DBUS_RUN_SESSION AND XWININFO AND XPROP)
      add_test(NAME smoke.desktop_instance
               COMMAND bash ${CMAKE_SOURCE_DIR}/tests/smoke/desktop_instance.sh $<TARGET_FILE:pelto>)
      set_tests_properties(smoke.desktop_instance PROPERTIES TIMEOUT 300 PROCESSORS 3 LABELS smoke)
    endif()
  endif()
endif()
