# The hostile argument table sent to every command through a running pelto-testhost.
if(TARGET pelto-testhost)
  add_executable(testhost_args_test ${CMAKE_SOURCE_DIR}/tests/hostile/testhost_args_test.cpp)
  target_compile_options(testhost_args_test PRIVATE ${PELTO_WARNINGS})
  target_include_directories(testhost_args_test PRIVATE ${CMAKE_SOURCE_DIR}/tests/cpp)
  target_link_libraries(testhost_args_test PRIVATE pelto_core GTest::gtest GTest::gtest_main)
  add_test(NAME hostile.testhost_args COMMAND testhost_args_test)
  # The test and the test host it drives: two cores.
  set_tests_properties(hostile.testhost_args PROPERTIES
    ENVIRONMENT "PELTO_TESTHOST=$<TARGET_FILE:pelto-testhost>" TIMEOUT 300 PROCESSORS 2)
endif()
