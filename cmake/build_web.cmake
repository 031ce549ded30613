# Runs the front-end build in WEB_DIR with NPM, with NODE_DIR (the chosen node's folder) first on PATH, since
# the packages' commands start node by name. The locked dependencies are installed first unless a complete
# install of the current lock file is already there, so a node_modules left half filled by an interrupted
# install is installed again rather than built with.
if(NODE_DIR)
  set(ENV{PATH} "${NODE_DIR}:$ENV{PATH}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env NPM=${NPM}
                        bash ${CMAKE_CURRENT_LIST_DIR}/../scripts/npm_deps.sh ${WEB_DIR}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "The front end's npm packages could not be installed in ${WEB_DIR}")
endif()
execute_process(COMMAND ${NPM} run build --no-update-notifier WORKING_DIRECTORY ${WEB_DIR} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "npm run build failed in ${WEB_DIR}")
endif()
