# The desktop smoke runs drive `pelto-smoke`: the application's own code with a page probe (see
# tests/smoke/page_probe.cpp). `pelto`, which the run command builds, has no probe, and a test checks that.
# The X server, the application and the web view's own processes keep about three cores busy.
if(TARGET pelto)
  add_executable(pelto-smoke ${CMAKE_SOURCE_DIR}/tests/smoke/page_probe.cpp)
  target_compile_options(pelto-smoke PRIVATE ${PELTO_WARNINGS})
  target_link_libraries(pelto-smoke PRIVATE pelto_desktop)

  # Without a display the application says what the run command says; it runs no page script it is given.
  add_test(NAME smoke.shipped_binary
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/smoke/shipped_binary.sh $<TARGET_FILE:pelto>
                   $<TARGET_FILE:pelto-smoke> ${CMAKE_SOURCE_DIR})
  set_tests_properties(smoke.shipped_binary PROPERTIES TIMEOUT 120 LABELS smoke)

  find_program(XVFB_EXECUTABLE Xvfb)
  if(XVFB_EXECUTABLE)
    add_test(NAME smoke.desktop COMMAND bash ${CMAKE_SOURCE_DIR}/tests/smoke/desktop_smoke.sh $<TARGET_FILE:pelto-smoke>)
    set_tests_properties(smoke.desktop PROPERTIES TIMEOUT 180 PROCESSORS 3 LABELS smoke)
    # The watchdog locks an idle vault and the page hears "vault-locked" (a minute of real idle time).
    add_test(NAME smoke.desktop_autolock
             COMMAND bash ${CMAKE_SOURCE_DIR}/tests/smoke/desktop_smoke.sh $<TARGET_FILE:pelto-smoke> autolock)
    set_tests_properties(smoke.desktop_autolock PROPERTIES TIMEOUT 240 PROCESSORS 3 LABELS smoke)
    # Closed by its window, SIGTERM, SIGINT and SIGHUP, pelto.db alone holds the whole database.
    add_test(NAME smoke.desktop_close
             COMMAND bash ${CMAKE_SOURCE_DIR}/tests/smoke/desktop_smoke.sh $<TARGET_FILE:pelto-smoke> close)
    set_tests_properties(smoke.desktop_close PROPERTIES TIMEOUT 300 PROCESSORS 3 LABELS smoke)
    # Answers reach the page while it animates at 1440x900 with no window manager; prints their times.
    add_test(NAME smoke.desktop_answers
             COMMAND bash ${CMAKE_SOURCE_DIR}/tests/smoke/desktop_answers.sh $<TARGET_FILE:pelto-smoke>)
    set_tests_properties(smoke.desktop_answers PROPERTIES TIMEOUT 300 PROCESSORS 3 LABELS smoke)
    # The window outlives its web process under a framing window manager: the page loads again, once.
    add_test(NAME smoke.desktop_restart
             COMMAND bash ${CMAKE_SOURCE_DIR}/tests/smoke/desktop_restart.sh $<TARGET_FILE:pelto-smoke>)
    set_tests_properties(smoke.desktop_restart PROPERTIES TIMEOUT 300 PROCESSORS 3 LABELS smoke)
    # One window per data folder: second starts with and without the session bus.
    find_program(DBUS_RUN_SESSION dbus-run-session)
    find_program(XWININFO xwininfo)
    find_program(XPROP xprop)
    if(DBUS_RUN_SESSION AND XWININFO AND XPROP)
      add_test(NAME smoke.desktop_instance
               COMMAND bash ${CMAKE_SOURCE_DIR}/tests/smoke/desktop_instance.sh $<TARGET_FILE:pelto-smoke>)
      set_tests_properties(smoke.desktop_instance PROPERTIES TIMEOUT 300 PROCESSORS 3 LABELS smoke)
    endif()
    # The window keeps to itself: whatever WebKit's inspector settings ask, nothing listens on a port; a
    # start and close leaves nothing outside the data folder that names Pelto. The test set-up installs the
    # tools these runs need; without one of them they fail saying which, rather than not run.
    find_program(SS_EXECUTABLE ss)
    find_program(PS_EXECUTABLE ps)
    set(pelto_confined_missing "")
    if(NOT SS_EXECUTABLE)
      list(APPEND pelto_confined_missing "ss (Debian package iproute2)")
    endif()
    if(NOT PS_EXECUTABLE)
      list(APPEND pelto_confined_missing "ps (procps)")
    endif()
    if(NOT DBUS_RUN_SESSION)
      list(APPEND pelto_confined_missing "dbus-run-session (dbus)")
    endif()
    list(JOIN pelto_confined_missing ", " pelto_confined_missing)
    foreach(mode inspector home)
      if(pelto_confined_missing)
        add_test(NAME smoke.desktop_${mode}
                 COMMAND sh -c "echo 'Missing for this test: ${pelto_confined_missing}. Run bash scripts/setup.sh \
test, which installs what the tests need, then configure again.' >&2; exit 1")
      else()
        add_test(NAME smoke.desktop_${mode}
                 COMMAND bash ${CMAKE_SOURCE_DIR}/tests/smoke/desktop_confined.sh $<TARGET_FILE:pelto-smoke>
                         $<TARGET_FILE:pelto> ${mode})
      endif()
      set_tests_properties(smoke.desktop_${mode} PROPERTIES TIMEOUT 300 PROCESSORS 3 LABELS smoke)
    endforeach()
  endif()
endif()
