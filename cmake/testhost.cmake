# pelto-testhost: the core and the embedded front end behind a loopback HTTP port, for browser tests.
add_executable(pelto-testhost
  ${CMAKE_SOURCE_DIR}/tools/testhost/main.cpp
  ${CMAKE_SOURCE_DIR}/tools/testhost/http.cpp)
target_compile_options(pelto-testhost PRIVATE ${PELTO_WARNINGS})
target_link_libraries(pelto-testhost PRIVATE pelto_shell)
