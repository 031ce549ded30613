# The front end, built by Vite into web/dist and embedded into both hosts as library pelto_assets.
# Without web/ the hosts embed a placeholder page, so everything builds.

find_package(PkgConfig REQUIRED)
pkg_check_modules(BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)
pkg_check_modules(BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)

add_executable(pelto-embed ${CMAKE_SOURCE_DIR}/tools/embed/embed.cpp)
target_compile_options(pelto-embed PRIVATE ${PELTO_WARNINGS})
target_link_libraries(pelto-embed PRIVATE PkgConfig::BROTLIENC)

set(PELTO_WEB_DIR ${CMAKE_SOURCE_DIR}/web)
set(PELTO_ASSETS_CPP ${CMAKE_BINARY_DIR}/generated/pelto_assets.cpp)

if(EXISTS ${PELTO_WEB_DIR}/package.json)
  if(NOT PELTO_NPM)
    message(FATAL_ERROR "Building the front end needs Node.js ^20.19, ^22.13 or 24+ with npm: run "
                        "`bash scripts/setup.sh app`, which installs a pinned one in tools/node when the "
                        "node on PATH is older or absent.")
  endif()
  file(GLOB_RECURSE PELTO_WEB_SOURCES CONFIGURE_DEPENDS
    ${PELTO_WEB_DIR}/src/* ${PELTO_WEB_DIR}/public/*)
  file(GLOB PELTO_WEB_CONFIG CONFIGURE_DEPENDS
    ${PELTO_WEB_DIR}/index.html ${PELTO_WEB_DIR}/package.json ${PELTO_WEB_DIR}/package-lock.json
    ${PELTO_WEB_DIR}/vite.config.* ${PELTO_WEB_DIR}/tsconfig*.json)
  set(PELTO_WEB_STAMP ${CMAKE_BINARY_DIR}/web-build.stamp)
  add_custom_command(
    OUTPUT ${PELTO_WEB_STAMP}
    COMMAND ${CMAKE_COMMAND} -DWEB_DIR=${PELTO_WEB_DIR} -DNPM=${PELTO_NPM} -DNODE_DIR=${PELTO_NODE_DIR}
            -P ${CMAKE_SOURCE_DIR}/cmake/build_web.cmake
    COMMAND ${CMAKE_COMMAND} -E touch ${PELTO_WEB_STAMP}
    DEPENDS ${PELTO_WEB_SOURCES} ${PELTO_WEB_CONFIG} ${CMAKE_SOURCE_DIR}/cmake/build_web.cmake
            ${CMAKE_SOURCE_DIR}/scripts/npm_deps.sh ${CMAKE_SOURCE_DIR}/scripts/npm_deps_check.cjs
    COMMENT "Building the front end (npm run build)"
    VERBATIM)
  set(PELTO_DIST_DIR ${PELTO_WEB_DIR}/dist)
  set(PELTO_DIST_DEPENDS ${PELTO_WEB_STAMP})
elseif(EXISTS ${PELTO_WEB_DIR}/dist/index.html)
  set(PELTO_DIST_DIR ${PELTO_WEB_DIR}/dist)
  file(GLOB_RECURSE PELTO_DIST_DEPENDS CONFIGURE_DEPENDS ${PELTO_DIST_DIR}/*)
else()
  set(PELTO_DIST_DIR ${CMAKE_SOURCE_DIR}/cmake/placeholder-web)
  file(GLOB_RECURSE PELTO_DIST_DEPENDS CONFIGURE_DEPENDS ${PELTO_DIST_DIR}/*)
endif()

add_custom_command(
  OUTPUT ${PELTO_ASSETS_CPP}
  COMMAND pelto-embed ${PELTO_DIST_DIR} ${PELTO_ASSETS_CPP}
  DEPENDS pelto-embed ${PELTO_DIST_DEPENDS}
  COMMENT "Embedding the front end"
  VERBATIM)

add_library(pelto_assets STATIC ${PELTO_ASSETS_CPP})
target_include_directories(pelto_assets PRIVATE ${CMAKE_SOURCE_DIR}/src)
# The asset server in the shell library reads the table and decompresses on request.
target_link_libraries(pelto_shell PUBLIC pelto_assets PkgConfig::BROTLIDEC)
