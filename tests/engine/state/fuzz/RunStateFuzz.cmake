# cmake -DSOURCE=<fuzz/state> -DBUILD=<folder> -DCXX=<clang++> -DCC=<clang> -DSECONDS=<n> -P RunStateFuzz.cmake
# Builds the state reader's fuzzer, then runs it for a bounded time from the
# seeds in fuzz/state/corpus (copied: the fuzzer adds what it finds to its first
# corpus folder). Fails on any crash, leak, sanitizer report or broken check.
cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BUILD} -G Ninja
                  -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_C_COMPILER=${CC} -DCMAKE_BUILD_TYPE=RelWithDebInfo
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "configuring the fuzzer failed:\n${out}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} --target state_reader_fuzzer -j ${cores}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "building the fuzzer failed:\n${out}")
endif()

set(corpus ${BUILD}/corpus-run)
file(REMOVE_RECURSE ${corpus})
file(MAKE_DIRECTORY ${corpus})
file(GLOB seeds ${SOURCE}/corpus/*)
file(COPY ${seeds} DESTINATION ${corpus})
execute_process(COMMAND ${BUILD}/state_reader_fuzzer -max_total_time=${SECONDS} -timeout=30 -rss_limit_mb=3072
                  -max_len=8192 -seed=1 -dict=${SOURCE}/state.dict -print_final_stats=1 ${corpus}
                WORKING_DIRECTORY ${BUILD}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
string(LENGTH "${out}" length)
if(length GREATER 6000)
  math(EXPR from "${length} - 6000")
  string(SUBSTRING "${out}" ${from} -1 out)
endif()
if(NOT rc EQUAL 0 OR out MATCHES "ERROR: AddressSanitizer|runtime error:|state fuzzer:")
  message(FATAL_ERROR "the state reader's fuzz run failed (exit ${rc}):\n${out}")
endif()
string(REGEX MATCH "stat::number_of_executed_units: *[0-9]+" units "${out}")
message(STATUS "state reader fuzz run passed: ${units}")
