# The brief fuzz run of the test command: runs each fuzz target for SECONDS seconds from the seed corpus. Any
# crash, leak or undefined behaviour fails the run. The targets come from the clang build with sanitizers in
# BUILD_DIR that the build stage configures and builds (cmake/tests/crosscheck.cmake); whatever of them is out
# of date is built again first.
# cmake -DBUILD_DIR=… -DSOURCE_DIR=… -DSECONDS=20 -P run_fuzz.cmake
foreach(var SOURCE_DIR BUILD_DIR SECONDS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "run_fuzz.cmake needs -D${var}=…")
  endif()
endforeach()

if(NOT EXISTS ${BUILD_DIR}/build.ninja)
  message(FATAL_ERROR "there is no fuzz build in ${BUILD_DIR}: build the project first (cmake --build build)")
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
