# Cross-check of the descriptor engine and of merkle branch verification against independent npm libraries
# (tests/crosscheck), driven by a small tool that prints our derivations and merkle roots as JSON lines.
add_executable(pelto_crosscheck_derive ${CMAKE_SOURCE_DIR}/tests/crosscheck/derive_tool.cpp)
target_compile_options(pelto_crosscheck_derive PRIVATE ${PELTO_WARNINGS})
target_link_libraries(pelto_crosscheck_derive PRIVATE pelto_core)

if(PELTO_NODE)
  add_test(NAME descriptor_crosscheck
           COMMAND ${PELTO_NODE} ${CMAKE_SOURCE_DIR}/tests/crosscheck/crosscheck.mjs $<TARGET_FILE:pelto_crosscheck_derive>
           WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tests/crosscheck)
  set_tests_properties(descriptor_crosscheck PROPERTIES TIMEOUT 600)
  # Merkle branches (as the fixture Electrum server hands them out) checked against bitcoinjs-lib's roots.
  add_test(NAME merkle_crosscheck
           COMMAND ${PELTO_NODE} ${CMAKE_SOURCE_DIR}/tests/crosscheck/merkle.mjs $<TARGET_FILE:pelto_crosscheck_derive>
           WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tests/crosscheck)
  set_tests_properties(merkle_crosscheck PROPERTIES TIMEOUT 300)
endif()

# A brief libFuzzer run of the descriptor parser, the address decoder, the argument reader and the schema table
# reader under AddressSanitizer and UndefinedBehaviorSanitizer. The fuzz targets are a separate clang build
# (build/fuzz-build, configured with PELTO_FUZZ=ON), made in the build stage beside the rest: half the build's
# jobs (PELTO_JOBS at configure, else the cores), since the two builds' compilers run side by side. The test
# only runs them, one at a time (fuzz/run_fuzz.cmake, which first builds again what is out of date).
find_program(PELTO_CLANGXX NAMES clang++ clang++-14)
find_program(PELTO_CLANGC NAMES clang clang-14)
if(PELTO_CLANGXX AND PELTO_CLANGC)
  set(pelto_fuzz_dir ${CMAKE_BINARY_DIR}/fuzz-build)
  set(pelto_fuzz_args -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=${PELTO_CLANGXX}
      -DCMAKE_C_COMPILER=${PELTO_CLANGC} -DPELTO_FUZZ=ON -DPELTO_TESTS=OFF -DPELTO_BENCH=OFF -DPELTO_SHELL=OFF
      -DPELTO_TESTHOST=OFF)
  cmake_host_system_information(RESULT pelto_fuzz_jobs QUERY NUMBER_OF_LOGICAL_CORES)
  if("$ENV{PELTO_JOBS}" MATCHES "^[1-9][0-9]*$")
    set(pelto_fuzz_jobs $ENV{PELTO_JOBS})
  endif()
  math(EXPR pelto_fuzz_jobs "(${pelto_fuzz_jobs} + 1) / 2")
  include(ExternalProject)
  ExternalProject_Add(pelto_fuzz_targets
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${pelto_fuzz_dir}
    PREFIX ${CMAKE_BINARY_DIR}/fuzz-steps
    CMAKE_GENERATOR Ninja
    CMAKE_ARGS ${pelto_fuzz_args}
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${pelto_fuzz_dir} -j ${pelto_fuzz_jobs}
                  --target fuzz_descriptor fuzz_address fuzz_args fuzz_schema_table
    BUILD_ALWAYS ON
    INSTALL_COMMAND "")
  add_test(NAME descriptor_fuzz
           COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DBUILD_DIR=${pelto_fuzz_dir} -DSECONDS=20
                   -P ${CMAKE_SOURCE_DIR}/fuzz/run_fuzz.cmake)
  set_tests_properties(descriptor_fuzz PROPERTIES TIMEOUT 900)
endif()

# Payment QR codes decoded by independent readers (zbarimg, jsQR), their version compared with the npm
# qrcode encoder's and their mask checked against the four penalty rules.
add_executable(pelto_crosscheck_qr ${CMAKE_SOURCE_DIR}/tests/crosscheck/qr_tool.cpp)
target_compile_options(pelto_crosscheck_qr PRIVATE ${PELTO_WARNINGS})
target_link_libraries(pelto_crosscheck_qr PRIVATE pelto_core)
find_program(PELTO_ZBARIMG zbarimg)
if(PELTO_NODE AND PELTO_ZBARIMG)
  add_test(NAME qr_crosscheck
           COMMAND ${PELTO_NODE} ${CMAKE_SOURCE_DIR}/tests/crosscheck/qr_crosscheck.mjs $<TARGET_FILE:pelto_crosscheck_qr>
           WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tests/crosscheck)
  set_tests_properties(qr_crosscheck PROPERTIES TIMEOUT 300)
endif()

# Cross-check of the spend and consolidation PSBTs: a tool runs commands on a fresh database, the Node
# script drives it against the fixture Electrum server and checks every PSBT with bitcoinjs-lib and
# @scure/btc-signer, signing them from the fixture seeds.
add_executable(pelto_crosscheck_commands ${CMAKE_SOURCE_DIR}/tests/crosscheck/command_tool.cpp)
target_compile_options(pelto_crosscheck_commands PRIVATE ${PELTO_WARNINGS})
target_link_libraries(pelto_crosscheck_commands PRIVATE pelto_core)
if(PELTO_NODE)
  add_test(NAME spending_crosscheck
           COMMAND ${PELTO_NODE} ${CMAKE_SOURCE_DIR}/tests/crosscheck/spending.mjs $<TARGET_FILE:pelto_crosscheck_commands>
           WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tests/crosscheck)
  set_tests_properties(spending_crosscheck PROPERTIES TIMEOUT 300)
endif()

# The secret screens of both sides against @scure/bip39's random phrases of every Latin-script word list and
# @scure/bip32's and @scure/btc-signer's random keys, each written in a random layout; the page's screens are
# bundled from web/src with the page's esbuild.
add_executable(pelto_crosscheck_seed ${CMAKE_SOURCE_DIR}/tests/crosscheck/seed_tool.cpp)
target_compile_options(pelto_crosscheck_seed PRIVATE ${PELTO_WARNINGS})
target_link_libraries(pelto_crosscheck_seed PRIVATE pelto_core)
if(PELTO_NODE)
  add_test(NAME seed_crosscheck
           COMMAND ${PELTO_NODE} ${CMAKE_SOURCE_DIR}/tests/crosscheck/seed_crosscheck.mjs $<TARGET_FILE:pelto_crosscheck_seed>
           WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tests/crosscheck)
  set_tests_properties(seed_crosscheck PROPERTIES TIMEOUT 600)
endif()
