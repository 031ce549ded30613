# Front-end unit tests (vitest under Node; no display needed). scripts/setup.sh installs web/node_modules.
# Vitest runs its files in as many workers as CTest is told the test takes.
if(PELTO_NPM)
  add_test(NAME web_unit COMMAND ${PELTO_NPM} test --silent -- --maxWorkers=4
           WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/web)
  set_tests_properties(web_unit PROPERTIES TIMEOUT 300 PROCESSORS 4 LABELS "web")
else()
  message(WARNING "npm not found: the front-end unit tests are not registered")
endif()
