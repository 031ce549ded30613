# Smoke run of the desktop binary on a virtual X display.
if(TARGET pelto)
  find_program(XVFB_EXECUTABLE Xvfb)
  if(XVFB_EXECUTABLE)
    add_test(NAME smoke.desktop COMMAND bash ${CMAKE_SOURCE_DIR}/tests/smoke/desktop_smoke.sh $<TARGET_FILE:pelto>)
    set_tests_properties(smoke.desktop PROPERTIES TIMEOUT 180 LABELS smoke)
  endif()
endif()
