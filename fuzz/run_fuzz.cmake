# The brief fuzz run of the test command: configures a small clang build with sanitizers (only the fuzz
# targets are built), then runs each target for SECONDS seconds from the seed corpus. Any crash, leak or
# undefined behaviour fails the run.
# cmake -DSOURCE_DIR=… -DBUILD_DIR=… -DCLANGXX=… -DCLANGC=… -DSECONDS=20 -P run_fuzz.cmake
foreach(var SOURCE_DIR BUILD_DIR CLANGXX CLANGC SECONDS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "run_fuzz.cmake needs -D${var}=…")
  endif()
endforeach()

if(NOT EXISTS ${BUILD_DIR}/build.ninja)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BUILD_DIR} -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
            -DCMAKE_CXX_COMPILER=${CLANGXX} -DCMAKE_C_COMPILER=${CLANGC} -DPELTO_FUZZ=ON -DPELTO_TESTS=OFF
            -DPELTO_BENCH=OFF -DPELTO_SHELL=OFF -DPELTO_TESTHOST=OFF
    RESULT_VARIABLE configured)
  if(NOT configured EQUAL 0)
    message(FATAL_ERROR "configuring the fuzz build failed")
  endif()
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} -j2 --target fuzz_descriptor fuzz_address fuzz_args
                        fuzz_schema_table
                RESULT_VARIABLE built)
if(NOT built EQUAL 0)
  message(FATAL_ERROR "building the fuzz targets failed")
endif()

foreach(target descriptor address args schema_table)
  # A fresh working corpus each run; the seeds in the source tree are only read.
  set(work ${BUILD_DIR}/corpus-${target})
  file(REMOVE_RECURSE ${work})
  file(MAKE_DIRECTORY ${work})
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1
            ${BUILD_DIR}/fuzz_${target} -max_total_time=${SECONDS} -max_len=4096 -artifact_prefix=${BUILD_DIR}/
            ${work} ${SOURCE_DIR}/fuzz/corpus/${target}
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
  string(REGEX MATCH "Done [0-9]+ runs in [0-9]+ second" done "${output}")
  message(STATUS "fuzz_${target}: ${done}")
  if(NOT result EQUAL 0)
    message("${output}")
    message(FATAL_ERROR "fuzz_${target} found a failure (artifacts in ${BUILD_DIR})")
  endif()
endforeach()
