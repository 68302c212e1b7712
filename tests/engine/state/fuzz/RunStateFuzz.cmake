# cmake -DFUZZER=<state_reader_fuzzer> -DSOURCE=<fuzz/state> -DWORK=<folder> -DSECONDS=<n> -P RunStateFuzz.cmake
# Runs the state reader's fuzzer for a bounded time from fuzz/state/corpus
# (hand-written seeds and what a longer run found, merged: copied, since the
# fuzzer adds what it finds to its first corpus folder) and two deeply nested
# states made here. Fails on any crash, leak, sanitizer report or broken check.
if(NOT EXISTS ${FUZZER})
  message(STATUS "state reader fuzzer not built (${FUZZER}): scripts/test.sh builds it")
  return()
endif()

set(corpus ${WORK}/corpus-run)
file(REMOVE_RECURSE ${corpus})
file(MAKE_DIRECTORY ${corpus})
file(GLOB seeds ${SOURCE}/corpus/*)
file(COPY ${seeds} DESTINATION ${corpus})
# The reader reloads the sounds a state names (SoundFonts under the settings
# folder among them): the run gets a home, settings and data folder of its own,
# never the user's.
set(home ${WORK}/home)
file(REMOVE_RECURSE ${home})
file(MAKE_DIRECTORY ${home})
# States of 30,000 nested elements (about 90 KB) as a saved block's text and
# as an element appended to a good state; the size limit keeps them whole.
string(REPEAT "<a>" 30000 nested)
file(WRITE ${corpus}/deep-state.txt "1<TIMBRES2 gain=\"0.5\">${nested}")
file(WRITE ${corpus}/deep-element.txt "2<LAYER index=\"3\">${nested}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env HOME=${home} XDG_CONFIG_HOME=${home}/.config
                  TAVRELDAW_QA_SETTINGS_DIR=${home}/settings TAVRELDAW_QA_DATA_DIR=${home}/data
                  ${FUZZER} -max_total_time=${SECONDS} -timeout=30 -rss_limit_mb=3072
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
