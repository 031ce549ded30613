# The desktop smoke runs drive `pelto-smoke`: the application's own code with a page probe (see
# tests/smoke/page_probe.cpp). `pelto`, which the run command builds, has no probe, and a test checks that.
# A run keeps under one core busy on average: the X server, the application, its web process and the script
# that plays the user mostly wait for one another (the longest, the dialog walk, used 210 s of CPU in 308 s
# with its processes given the first claim on the cores), so each takes one of CTest's slots. A run on a
# machine loaded far past its cores can take five times what it takes on a quiet one, and the walks take
# minutes there: the time limits only catch a hang.

# Adds the smoke test `name` running the COMMAND given, which needs the programs NEEDS lists as
# program=Debian package. The test set-up installs them; without one the test fails saying which, rather
# than not run.
function(pelto_smoke_test name)
  cmake_parse_arguments(arg "" "" "NEEDS;COMMAND" ${ARGN})
  set(missing "")
  foreach(need IN LISTS arg_NEEDS)
    string(REPLACE "=" ";" need "${need}")
    list(GET need 0 program)
    list(GET need 1 package)
    find_program(PELTO_TOOL_${program} ${program})
    if(NOT PELTO_TOOL_${program})
      list(APPEND missing "${program} (Debian package ${package})")
    endif()
  endforeach()
  if(missing)
    list(JOIN missing ", " missing)
    add_test(NAME ${name} COMMAND sh -c "echo 'Missing for this test: ${missing}. Run bash scripts/setup.sh test, \
which installs what the tests need, then configure again.' >&2; exit 1")
  else()
    add_test(NAME ${name} COMMAND ${arg_COMMAND})
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT 600 LABELS smoke)
endfunction()

if(TARGET pelto)
  add_executable(pelto-smoke ${CMAKE_SOURCE_DIR}/tests/smoke/page_probe.cpp)
  target_compile_options(pelto-smoke PRIVATE ${PELTO_WARNINGS})
  target_link_libraries(pelto-smoke PRIVATE pelto_desktop)
  # Another program that the smoke runs drag text from into the window.
  add_executable(pelto-text-source ${CMAKE_SOURCE_DIR}/tests/smoke/text_source.cpp)
  target_compile_options(pelto-text-source PRIVATE ${PELTO_WARNINGS})
  target_link_libraries(pelto-text-source PRIVATE PkgConfig::GTK3)

  # Without a display the application says what the run command says; it runs no page script it is given.
  add_test(NAME smoke.shipped_binary
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/smoke/shipped_binary.sh $<TARGET_FILE:pelto>
                   $<TARGET_FILE:pelto-smoke> ${CMAKE_SOURCE_DIR})
  set_tests_properties(smoke.shipped_binary PROPERTIES TIMEOUT 120 LABELS smoke)

  find_program(XVFB_EXECUTABLE Xvfb)
  if(XVFB_EXECUTABLE)
    # Three starts: the page drawn as the application chooses, as the user's own setting asks, and none
    # without a data folder.
    add_test(NAME smoke.desktop COMMAND bash ${CMAKE_SOURCE_DIR}/tests/smoke/desktop_smoke.sh $<TARGET_FILE:pelto-smoke>)
    set_tests_properties(smoke.desktop PROPERTIES TIMEOUT 300 LABELS smoke)
    # The watchdog locks an idle vault and the page hears "vault-locked" (a minute of real idle time).
    add_test(NAME smoke.desktop_autolock
             COMMAND bash ${CMAKE_SOURCE_DIR}/tests/smoke/desktop_smoke.sh $<TARGET_FILE:pelto-smoke> autolock)
    set_tests_properties(smoke.desktop_autolock PROPERTIES TIMEOUT 240 LABELS smoke)
    # Closed by its window, SIGTERM, SIGINT and SIGHUP, pelto.db alone holds the whole database.
    add_test(NAME smoke.desktop_close
             COMMAND bash ${CMAKE_SOURCE_DIR}/tests/smoke/desktop_smoke.sh $<TARGET_FILE:pelto-smoke> close)
    set_tests_properties(smoke.desktop_close PROPERTIES TIMEOUT 600 LABELS smoke)
    # Answers reach the page while it animates at 1440x900 with no window manager; prints their times.
    add_test(NAME smoke.desktop_answers
             COMMAND bash ${CMAKE_SOURCE_DIR}/tests/smoke/desktop_answers.sh $<TARGET_FILE:pelto-smoke>)
    set_tests_properties(smoke.desktop_answers PROPERTIES TIMEOUT 600 LABELS smoke)
    # The window outlives its web process under a framing window manager: the page loads again, once.
    pelto_smoke_test(smoke.desktop_restart NEEDS openbox=openbox xprop=x11-utils sqlite3=sqlite3
                     COMMAND bash ${CMAKE_SOURCE_DIR}/tests/smoke/desktop_restart.sh $<TARGET_FILE:pelto-smoke>)
    # The main area by keyboard alone: real key presses (xdotool) in the window under a window manager
    # (openbox), at the smallest screen and a common large one, unlocked with Remember ticked where the
    # keyring service of the run's own session bus has no keyring.
    foreach(size 1024x768 1440x900)
      pelto_smoke_test(smoke.desktop_keys_${size} NEEDS xdotool=xdotool openbox=openbox xprop=x11-utils
                                                        dbus-daemon=dbus-daemon dbus-send=dbus-bin
                                                        gnome-keyring-daemon=gnome-keyring
                       COMMAND bash ${CMAKE_SOURCE_DIR}/tests/smoke/desktop_keys.sh $<TARGET_FILE:pelto-smoke> ${size})
    endforeach()
    # Dialogs by keyboard, a sideways wheel and the pointer in the window, from the smallest screen up: none
    # scrolls sideways, the focused control and a refusal's error line show in the body, a refusal's toast
    # whole; the pointer reaches every control (the cookie folder's icon opens the file chooser), a dialog
    # that scrolls has used the window's height, and Tab round one keeps the focus in view.
    foreach(size 1024x640 1024x768 1440x900)
      pelto_smoke_test(smoke.desktop_dialogs_${size} NEEDS xdotool=xdotool openbox=openbox xprop=x11-utils
                       COMMAND bash ${CMAKE_SOURCE_DIR}/tests/smoke/desktop_keys.sh $<TARGET_FILE:pelto-smoke> ${size}
                               desktop_dialogs.py)
    endforeach()
    # The real pointer over lists and toasts, from the smallest screen up: lists steered by real keys while
    # the pointer rests on them, each option the keys reach highlighted and chosen; a click under a toast
    # reaching the control it was aimed at.
    foreach(size 1024x640 1024x768 1440x900)
      pelto_smoke_test(smoke.desktop_pointer_${size} NEEDS xdotool=xdotool openbox=openbox xprop=x11-utils
                       COMMAND bash ${CMAKE_SOURCE_DIR}/tests/smoke/desktop_keys.sh $<TARGET_FILE:pelto-smoke> ${size}
                               desktop_pointer.py)
    endforeach()
    # Fields by real key presses, a click and the clipboard at the smallest screen: a kept key selected whole
    # as its field takes the focus, a saved vault leaving Add a wallet at its start, date fields showing the
    # ring and taking a pasted date whole.
    pelto_smoke_test(smoke.desktop_fields NEEDS xdotool=xdotool openbox=openbox xprop=x11-utils xclip=xclip
                     COMMAND bash ${CMAKE_SOURCE_DIR}/tests/smoke/desktop_keys.sh $<TARGET_FILE:pelto-smoke> 1024x640
                             desktop_fields.py)
    # Layout at the smallest screen, on a desktop whose keyring service has no keyring: set up with Remember
    # ticked, the keyring helper's switch off again after a refusal, every page read whole with long names and
    # a large balance, and a secret's warning that moves no control as it comes or goes.
    pelto_smoke_test(smoke.desktop_layout NEEDS xdotool=xdotool openbox=openbox xprop=x11-utils xclip=xclip
                                                dbus-daemon=dbus-daemon dbus-send=dbus-bin
                                                gnome-keyring-daemon=gnome-keyring
                     COMMAND bash ${CMAKE_SOURCE_DIR}/tests/smoke/desktop_keys.sh $<TARGET_FILE:pelto-smoke> 1024x640
                             desktop_layout.py)
    # A drop moves exactly the text dragged, or copies it with Ctrl, at the place it lands, in and between the
    # text and number fields of pages and dialogs, and refuses in place what a number field cannot take; text
    # dragged from another program goes in whole; Ctrl+Z undoes a move in both fields: the real pointer, keys
    # and another program's window under openbox.
    pelto_smoke_test(smoke.desktop_drops NEEDS xdotool=xdotool openbox=openbox xprop=x11-utils
                     COMMAND bash ${CMAKE_SOURCE_DIR}/tests/smoke/desktop_keys.sh $<TARGET_FILE:pelto-smoke> 1024x640
                             desktop_drops.py $<TARGET_FILE:pelto-text-source>)
    # A running sync shows on Portfolio after a page change and is not started twice, and the next row's
    # Sync takes a click made as the pointer arrives from the last: real clicks in the window under a window
    # manager, against the fixture Electrum server, where the rows' Sync shows its word and where it does not.
    if(PELTO_NODE)
      pelto_smoke_test(smoke.desktop_sync NEEDS xdotool=xdotool openbox=openbox xprop=x11-utils
                       COMMAND bash ${CMAKE_SOURCE_DIR}/tests/smoke/desktop_sync.sh $<TARGET_FILE:pelto-smoke> ${PELTO_NODE})
      pelto_smoke_test(smoke.desktop_sync_1440x900 NEEDS xdotool=xdotool openbox=openbox xprop=x11-utils
                       COMMAND bash ${CMAKE_SOURCE_DIR}/tests/smoke/desktop_sync.sh $<TARGET_FILE:pelto-smoke> ${PELTO_NODE}
                               1440x900)
    endif()
    # What the user's own action changes moves nothing else under the pointer, from the smallest screen up:
    # five wallets of five custody types, each row's Sync clicked in turn by the real pointer; each spending
    # strategy; a balance alert saved and removed.
    if(PELTO_NODE)
      foreach(size 1024x640 1024x768 1440x900)
        pelto_smoke_test(smoke.desktop_steady_${size} NEEDS xdotool=xdotool openbox=openbox xprop=x11-utils
                         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/smoke/desktop_keys.sh $<TARGET_FILE:pelto-smoke> ${size}
                                 desktop_steady.py ${PELTO_NODE})
      endforeach()
    endif()
    # The cookie-file picker leaves the user's hidden-files choice as it found it, however it closes, and so
    # does the backup picker opened after it: real key presses in the window under openbox, the choice read
    # from a GSettings key file of the run's own.
    pelto_smoke_test(smoke.desktop_cookie_picker
                     NEEDS xdotool=xdotool openbox=openbox xprop=x11-utils gsettings=libglib2.0-bin
                     COMMAND bash ${CMAKE_SOURCE_DIR}/tests/smoke/desktop_keys.sh $<TARGET_FILE:pelto-smoke> 1024x768
                             desktop_cookie_picker.py)
    # A save never replaces a file unasked: names typed with and without their extension over existing files,
    # the question answered by real keys in the window under openbox.
    pelto_smoke_test(smoke.desktop_save_dialog NEEDS xdotool=xdotool openbox=openbox xprop=x11-utils
                     COMMAND bash ${CMAKE_SOURCE_DIR}/tests/smoke/desktop_keys.sh $<TARGET_FILE:pelto-smoke> 1024x768
                             desktop_save_dialog.py)
    # One export at a time: an encrypted backup held at its last step shows running on every control that
    # starts an export, after other pages, and a second click opens no chooser (real clicks under openbox).
    pelto_smoke_test(smoke.desktop_export NEEDS xdotool=xdotool openbox=openbox xprop=x11-utils cc=gcc
                     COMMAND bash ${CMAKE_SOURCE_DIR}/tests/smoke/desktop_keys.sh $<TARGET_FILE:pelto-smoke> 1024x768
                             desktop_export.py)
    # The frame's rings (read back as pixels), F8 and the palette's jump from the toasts, Privacy's sync line
    # and "Use as primary" under a real pointer, with a wallet synced from the fixture Electrum server.
    if(PELTO_NODE)
      foreach(size 1024x768 1440x900)
        pelto_smoke_test(smoke.desktop_window_${size} NEEDS xdotool=xdotool openbox=openbox xprop=x11-utils
                                                            xwininfo=x11-utils
                         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/smoke/desktop_keys.sh $<TARGET_FILE:pelto-smoke> ${size}
                                 desktop_window.py ${PELTO_NODE})
      endforeach()
    endif()
    # One window per data folder: second starts with and without the session bus.
    find_program(DBUS_RUN_SESSION dbus-run-session)
    find_program(XWININFO xwininfo)
    find_program(XPROP xprop)
    if(DBUS_RUN_SESSION AND XWININFO AND XPROP)
      add_test(NAME smoke.desktop_instance
               COMMAND bash ${CMAKE_SOURCE_DIR}/tests/smoke/desktop_instance.sh $<TARGET_FILE:pelto-smoke>)
      set_tests_properties(smoke.desktop_instance PROPERTIES TIMEOUT 600 LABELS smoke)
    endif()
    # The window keeps to itself: whatever WebKit's inspector settings ask, nothing listens on a port; a
    # start and close leaves nothing outside the data folder that names Pelto.
    foreach(mode inspector home)
      pelto_smoke_test(smoke.desktop_${mode} NEEDS ss=iproute2 ps=procps dbus-run-session=dbus
                       COMMAND bash ${CMAKE_SOURCE_DIR}/tests/smoke/desktop_confined.sh $<TARGET_FILE:pelto-smoke>
                               $<TARGET_FILE:pelto> ${mode})
    endforeach()
  endif()
endif()
