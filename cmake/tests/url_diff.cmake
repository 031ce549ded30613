# The explorer's server-address checks against Node's WHATWG URL, case by case.
add_executable(url_probe ${CMAKE_SOURCE_DIR}/tests/tools/url_probe.cpp)
target_compile_options(url_probe PRIVATE ${PELTO_WARNINGS})
target_link_libraries(url_probe PRIVATE pelto_core)
if(PELTO_NODE)
  add_test(NAME url_diff
           COMMAND ${PELTO_NODE} ${CMAKE_SOURCE_DIR}/tests/fixtures/http/url_diff.js $<TARGET_FILE:url_probe>
                   ${CMAKE_SOURCE_DIR}/tests/fixtures/http/url_cases.json)
  set_tests_properties(url_diff PROPERTIES TIMEOUT 60)
endif()
