# Front-end unit tests (vitest under Node; no display needed). scripts/setup.sh installs web/node_modules.
# Vitest runs its files in as many workers as CTest is told the test takes: four, or PELTO_JOBS at configure
# when that is fewer (scripts/test.sh configures with it, as it builds and runs CTest with that many jobs).
if(PELTO_NPM)
  set(pelto_web_workers 4)
  if("$ENV{PELTO_JOBS}" MATCHES "^[1-9][0-9]*$" AND "$ENV{PELTO_JOBS}" LESS pelto_web_workers)
    set(pelto_web_workers $ENV{PELTO_JOBS})
  endif()
  add_test(NAME web_unit COMMAND ${PELTO_NPM} test --silent --no-update-notifier -- --maxWorkers=${pelto_web_workers}
           WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/web)
  set_tests_properties(web_unit PROPERTIES TIMEOUT 300 PROCESSORS ${pelto_web_workers} LABELS "web")
else()
  message(WARNING "npm not found: the front-end unit tests are not registered")
endif()
