# Browser journeys: each tests/e2e/journeys/*.test.mjs is one CTest test, run by node's test runner
# against pelto-testhost in Debian's chromium. A new journey file is picked up on the next configure.
# A journey keeps about one core busy on average (chromium's processes, the test host and the test mostly
# wait for one another: 40 to 105 s of CPU in runs of 45 to 112 s, measured on a loaded machine with the
# journey's processes given the first claim on the cores).
if(PELTO_NODE AND TARGET pelto-testhost)
  file(GLOB PELTO_JOURNEYS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/e2e/journeys/*.test.mjs)
  foreach(journey ${PELTO_JOURNEYS})
    get_filename_component(name ${journey} NAME_WE)
    add_test(NAME e2e.${name}
             COMMAND ${PELTO_NODE} --test --test-reporter=spec ${journey}
             WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tests/e2e)
    set_tests_properties(e2e.${name} PROPERTIES
      ENVIRONMENT "PELTO_TESTHOST=$<TARGET_FILE:pelto-testhost>"
      TIMEOUT 600
      LABELS e2e)
  endforeach()
endif()
