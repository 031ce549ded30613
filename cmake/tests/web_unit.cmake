# Front-end unit tests (vitest under Node; no display needed). scripts/setup.sh installs web/node_modules.
if(PELTO_NPM)
  add_test(NAME web_unit COMMAND ${PELTO_NPM} test --silent
           WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/web)
  set_tests_properties(web_unit PROPERTIES TIMEOUT 300 LABELS "web")
else()
  message(WARNING "npm not found: the front-end unit tests are not registered")
endif()
