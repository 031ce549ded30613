# The desktop application `pelto`: GTK3 window with a WebKitGTK 4.1 view of the embedded front end. Its
# parts are a library, so that the smoke runs' build (`pelto-smoke`, with a page probe) links the same code.
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)

file(GLOB PELTO_DESKTOP_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/src/app/*.cpp ${CMAKE_SOURCE_DIR}/src/shell/gtk/*.cpp)
list(REMOVE_ITEM PELTO_DESKTOP_SOURCES ${CMAKE_SOURCE_DIR}/src/app/main.cpp)
add_library(pelto_desktop STATIC ${PELTO_DESKTOP_SOURCES})
target_compile_options(pelto_desktop PRIVATE ${PELTO_WARNINGS})
target_link_libraries(pelto_desktop PUBLIC pelto_shell PkgConfig::GTK3 PkgConfig::WEBKIT)

add_executable(pelto ${CMAKE_SOURCE_DIR}/src/app/main.cpp)
target_compile_options(pelto PRIVATE ${PELTO_WARNINGS})
target_link_libraries(pelto PRIVATE pelto_desktop)
