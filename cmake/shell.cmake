# The desktop application `pelto`: GTK3 window with a WebKitGTK 4.1 view of the embedded front end.
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)

file(GLOB PELTO_SHELL_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/src/app/*.cpp ${CMAKE_SOURCE_DIR}/src/shell/gtk/*.cpp)
add_executable(pelto ${PELTO_SHELL_SOURCES})
target_compile_options(pelto PRIVATE ${PELTO_WARNINGS})
target_link_libraries(pelto PRIVATE pelto_shell PkgConfig::GTK3 PkgConfig::WEBKIT)
