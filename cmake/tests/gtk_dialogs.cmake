# The GTK dialogs answered on a virtual display (the test plays the user).
if(TARGET pelto)
  find_program(XVFB_RUN xvfb-run)
  if(XVFB_RUN)
    add_executable(gtk_dialogs_test ${CMAKE_SOURCE_DIR}/tests/gtk/gtk_dialogs_test.cpp
                                    ${CMAKE_SOURCE_DIR}/src/shell/gtk/gtk_dialogs.cpp)
    target_compile_options(gtk_dialogs_test PRIVATE ${PELTO_WARNINGS})
    target_link_libraries(gtk_dialogs_test PRIVATE pelto_core PkgConfig::GTK3 GTest::gtest)
    add_test(NAME gtk.dialogs COMMAND ${XVFB_RUN} -a $<TARGET_FILE:gtk_dialogs_test>)
    set_tests_properties(gtk.dialogs PROPERTIES TIMEOUT 120 ENVIRONMENT "NO_AT_BRIDGE=1;GTK_USE_PORTAL=0"
                         PROCESSORS 2 LABELS smoke)  # the X server and the test
  endif()
endif()
