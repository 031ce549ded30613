# The Node.js that the front-end build and the tests run under, chosen at configure by scripts/node.sh: the
# node on PATH when it is new enough for the locked npm packages, else the pinned one that scripts/setup.sh
# installs in tools/node. PELTO_NODE_DIR (cached) holds its node and npm; PELTO_NODE and PELTO_NPM name them,
# empty when there is none. PELTO_NODE_PATH_ENV puts the folder first on a test's PATH, since tests and the
# fixtures they start run node by name; it is empty when the node on PATH is the system's chosen one.
execute_process(COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/node.sh dir
                OUTPUT_VARIABLE pelto_node_dir OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
set(PELTO_NODE "")
set(PELTO_NPM "")
set(PELTO_NODE_PATH_ENV "")
if(rc EQUAL 0 AND EXISTS "${pelto_node_dir}/node")
  set(PELTO_NODE_DIR ${pelto_node_dir} CACHE PATH "Folder of the Node.js and npm for the front end and the tests" FORCE)
  set(PELTO_NODE ${PELTO_NODE_DIR}/node)
  # A node from another packaging may keep npm elsewhere on PATH.
  if(EXISTS ${PELTO_NODE_DIR}/npm)
    set(PELTO_NPM ${PELTO_NODE_DIR}/npm)
  else()
    find_program(pelto_path_npm npm NO_CACHE)
    if(pelto_path_npm)
      set(PELTO_NPM ${pelto_path_npm})
    endif()
  endif()
  find_program(pelto_path_node node NO_CACHE)
  if(PELTO_NODE_DIR STREQUAL "${CMAKE_SOURCE_DIR}/tools/node/bin" OR NOT pelto_path_node STREQUAL PELTO_NODE)
    set(PELTO_NODE_PATH_ENV "PATH=path_list_prepend:${PELTO_NODE_DIR}")
  endif()
  message(STATUS "Node.js for the front end and the tests: ${PELTO_NODE}")
else()
  unset(PELTO_NODE_DIR CACHE)
  message(STATUS "No Node.js ^20.19, ^22.13 or 24+ is on PATH or pinned in tools/node (bash scripts/setup.sh "
                 "installs it): the front end cannot be built and the tests that need Node.js are left out")
endif()
