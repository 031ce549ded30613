# libFuzzer targets for the descriptor parser, the address decoder, the command argument reader and the
# schema table reader, built with clang and AddressSanitizer + UndefinedBehaviorSanitizer. They compile the
# sources they need directly, so a fuzz build does not build the rest of the core.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "PELTO_FUZZ needs clang (configure with CXX=clang++)")
endif()

set(PELTO_FUZZ_SOURCES)
foreach(name address base58 bech32 bip32 descriptors hash network script secret_screen seed_lists seed_words
             wallet_descriptors wallet_input)
  list(APPEND PELTO_FUZZ_SOURCES ${CMAKE_SOURCE_DIR}/src/bitcoin/${name}.cpp)
endforeach()
# The secret screen decodes percent escapes in paths with the URL helpers (which need libidn2).
list(APPEND PELTO_FUZZ_SOURCES ${CMAKE_SOURCE_DIR}/src/util/unicode.cpp ${CMAKE_SOURCE_DIR}/src/util/url.cpp
                               ${CMAKE_SOURCE_DIR}/src/crypto/key_material.cpp)
set(PELTO_FUZZ_FLAGS -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g)

# The sources the targets share are compiled once, with the targets' own flags.
add_library(pelto_fuzz_sources OBJECT ${PELTO_FUZZ_SOURCES})
target_include_directories(pelto_fuzz_sources PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
target_compile_options(pelto_fuzz_sources PUBLIC ${PELTO_WARNINGS} ${PELTO_FUZZ_FLAGS})
target_link_options(pelto_fuzz_sources PUBLIC ${PELTO_FUZZ_FLAGS})
target_link_libraries(pelto_fuzz_sources PUBLIC PkgConfig::SECP256K1 PkgConfig::IDN2 OpenSSL::Crypto
                                                nlohmann_json::nlohmann_json)

foreach(target descriptor address)
  add_executable(fuzz_${target} ${CMAKE_SOURCE_DIR}/fuzz/${target}_fuzz.cpp)
  target_link_libraries(fuzz_${target} PRIVATE pelto_fuzz_sources)
endforeach()

# The argument reader needs its own sources, the JSON reader, and the secret screen that its messages
# quote through.
add_executable(fuzz_args ${CMAKE_SOURCE_DIR}/fuzz/args_fuzz.cpp ${CMAKE_SOURCE_DIR}/src/dispatch/args.cpp
                         ${CMAKE_SOURCE_DIR}/src/util/json_read.cpp)
target_link_libraries(fuzz_args PRIVATE pelto_fuzz_sources)

# The schema table reader stands alone.
add_executable(fuzz_schema_table ${CMAKE_SOURCE_DIR}/fuzz/schema_table_fuzz.cpp ${CMAKE_SOURCE_DIR}/src/db/schema_table.cpp)
target_include_directories(fuzz_schema_table PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_compile_options(fuzz_schema_table PRIVATE ${PELTO_WARNINGS} ${PELTO_FUZZ_FLAGS})
target_link_options(fuzz_schema_table PRIVATE ${PELTO_FUZZ_FLAGS})
