# The GTK dialogs answered and the web view's right-click menu clicked on a virtual display (the test plays
# the user).
if(TARGET pelto)
  find_program(XVFB_RUN xvfb-run)
  if(XVFB_RUN)
    add_executable(gtk_dialogs_test ${CMAKE_SOURCE_DIR}/tests/gtk/gtk_dialogs_test.cpp
                                    ${CMAKE_SOURCE_DIR}/src/shell/gtk/gtk_dialogs.cpp)
    target_compile_options(gtk_dialogs_test PRIVATE ${PELTO_WARNINGS})
    target_link_libraries(gtk_dialogs_test PRIVATE pelto_core PkgConfig::GTK3 GTest::gtest)
    add_test(NAME gtk.dialogs COMMAND ${XVFB_RUN} -a $<TARGET_FILE:gtk_dialogs_test>)
    set_tests_properties(gtk.dialogs PROPERTIES TIMEOUT 120 ENVIRONMENT "NO_AT_BRIDGE=1;GTK_USE_PORTAL=0"
                         LABELS smoke)

    add_executable(gtk_context_menu_test ${CMAKE_SOURCE_DIR}/tests/gtk/context_menu_test.cpp
                                         ${CMAKE_SOURCE_DIR}/src/shell/gtk/context_menu.cpp)
    target_compile_options(gtk_context_menu_test PRIVATE ${PELTO_WARNINGS})
    target_include_directories(gtk_context_menu_test PRIVATE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(gtk_context_menu_test PRIVATE PkgConfig::GTK3 PkgConfig::WEBKIT GTest::gtest)
    add_test(NAME gtk.context_menu COMMAND ${XVFB_RUN} -a $<TARGET_FILE:gtk_context_menu_test>)
    set_tests_properties(gtk.context_menu PROPERTIES TIMEOUT 120 ENVIRONMENT "NO_AT_BRIDGE=1"
                         LABELS smoke)
  endif()
endif()
