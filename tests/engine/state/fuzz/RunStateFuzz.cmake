# cmake -DFUZZER=<state_reader_fuzzer> -DSOURCE=<fuzz/state> -DWORK=<folder> -DSECONDS=<n> -P RunStateFuzz.cmake
# Runs the state reader's fuzzer for a bounded time from the seeds in
# fuzz/state/corpus (copied: the fuzzer adds what it finds to its first corpus
# folder) and two deeply nested states made here. Fails on any crash, leak,
# sanitizer report or broken check.
if(NOT EXISTS ${FUZZER})
  message(STATUS "state reader fuzzer not built (${FUZZER}): scripts/test.sh builds it")
  return()
endif()

set(corpus ${WORK}/corpus-run)
file(REMOVE_RECURSE ${corpus})
file(MAKE_DIRECTORY ${corpus})
file(GLOB seeds ${SOURCE}/corpus/*)
file(COPY ${seeds} DESTINATION ${corpus})
# States of 30,000 nested elements (about 90 KB) as a saved block's text and
# as an element appended to a good state; the size limit keeps them whole.
string(REPEAT "<a>" 30000 nested)
file(WRITE ${corpus}/deep-state.txt "1<TIMBRES2 gain=\"0.5\">${nested}")
file(WRITE ${corpus}/deep-element.txt "2<LAYER index=\"3\">${nested}")
execute_process(COMMAND ${FUZZER} -max_total_time=${SECONDS} -timeout=30 -rss_limit_mb=3072
                  -max_len=131072 -seed=1 -dict=${SOURCE}/state.dict -print_final_stats=1 ${corpus}
                WORKING_DIRECTORY ${WORK}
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
