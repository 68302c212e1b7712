# Helpers that keep every folder's CMakeLists.txt a few lines long.

# Warnings for our own code (JUCE's headers come in as system headers).
set(TAVREL_WARNING_OPTIONS -Wall -Wextra -Wno-unused-parameter)
add_library(tavrel_warnings INTERFACE)
# It also carries the sanitizer options meant for our code alone (CMakeLists.txt).
target_compile_options(tavrel_warnings INTERFACE ${TAVREL_WARNING_OPTIONS} ${TAVREL_OWN_COMPILE_OPTIONS})
# The same for the test binaries' own sources, with the sanitizer options meant
# for them (the same as the program's except in the AddressSanitizer build).
add_library(tavrel_test_warnings INTERFACE)
target_compile_options(tavrel_test_warnings INTERFACE ${TAVREL_WARNING_OPTIONS} ${TAVREL_TEST_COMPILE_OPTIONS})

# Libraries and test binaries compile as unity batches: each .cpp parses most
# of the framework's headers again, so batching a folder's files into a few
# units cuts the build's job time by about half. Files of one target therefore
# share a translation unit: file-local names (anonymous namespaces, statics,
# macros) must not repeat across a target's files; shared helpers belong in a
# header of the folder (tests: tests/support). A file that must stay alone (one
# whose system headers define macros such as X11's) sets
# SKIP_UNITY_BUILD_INCLUSION. Turn batching off for per-file rebuilds with
# -DTAVREL_UNITY_LIBS=OFF / -DTAVREL_UNITY_TESTS=OFF.
option(TAVREL_UNITY_LIBS "Compile each library's sources in unity batches" ON)
option(TAVREL_UNITY_TESTS "Compile each test binary's sources in unity batches" ON)
# Thirty-two to a batch: every unit first loads the framework's precompiled
# headers (300 MB, about 3.5 s of CPU time before the unit's own code), and
# each unit fewer saves that load and the instantiations its files share.
set(TAVREL_UNITY_TESTS_BATCH 32 CACHE STRING "Sources per unity batch")

# tavrel_unity_batches(<target> <on>): batches of the target's sources when <on>.
function(tavrel_unity_batches target on)
  if(on)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH
      UNITY_BUILD_BATCH_SIZE ${TAVREL_UNITY_TESTS_BATCH})
    # GCC takes the batched .cpp files for headers and warns when a class
    # derives from one of the file's anonymous namespace.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
endfunction()

# tavrel_unity_apart(<target> <regex>...): the target's files matching each
# regex are batched only among themselves (as many to a batch as elsewhere, in
# name order), the other files among the others. A program that reaches one file of a batch
# links the whole batch, and with it every system library the batch's files
# call: files that call libraries the rest does not (HTTPS, signatures, JACK)
# kept apart stay out of programs that never use them. Files that build alone
# stay alone.
function(tavrel_unity_apart target)
  get_target_property(on ${target} UNITY_BUILD)
  if(NOT on)
    return()
  endif()
  get_target_property(srcs ${target} SOURCES)
  list(SORT srcs)
  list(LENGTH ARGN kinds)
  foreach(src IN LISTS srcs)
    get_source_file_property(alone ${src} SKIP_UNITY_BUILD_INCLUSION)
    if(alone OR NOT src MATCHES "\\.cpp$")
      continue()
    endif()
    set(kind ${kinds})
    set(k 0)
    foreach(re IN LISTS ARGN)
      if(src MATCHES "${re}")
        set(kind ${k})
        break()
      endif()
      math(EXPR k "${k} + 1")
    endforeach()
    if(NOT DEFINED count_${kind})
      set(count_${kind} 0)
    endif()
    math(EXPR batch "${count_${kind}} / ${TAVREL_UNITY_TESTS_BATCH}")
    set_source_files_properties(${src} PROPERTIES UNITY_GROUP ${target}_${kind}_${batch})
    math(EXPR count_${kind} "${count_${kind}} + 1")
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD_MODE GROUP)
endfunction()

# The framework's headers are most of what a unit of ours parses (several
# seconds of each unit's compile). They are precompiled once per build, with
# the flags every target of ours has (tavrel_juce's definitions, tavrel_warnings'
# options), and every library, test and benchmark reuses that copy. A unit that
# must see the framework's headers otherwise (a switch defined before them) sets
# SKIP_PRECOMPILE_HEADERS. The header check never uses it: there each header
# must compile alone.
option(TAVREL_PCH "Precompile the framework's headers once for every target" ON)
if(TAVREL_PCH)
  add_library(tavrel_pch STATIC ${PROJECT_SOURCE_DIR}/cmake/pch/TavrelPch.cpp)
  target_link_libraries(tavrel_pch PRIVATE tavrel_juce tavrel_warnings)
  # The audio utilities bring in every module most units use. Not the DSP
  # module: its SIMD overloads of jmin/jmax break explicit calls such as
  # jmin<int64> in units that never include it.
  target_precompile_headers(tavrel_pch PRIVATE <juce_audio_utils/juce_audio_utils.h>)
endif()

# tavrel_use_pch(<target> [TEST]): the target's units start from the
# precompiled headers (TEST: a test binary, compiled with tavrel_test_warnings,
# whose copy tests/CMakeLists.txt makes).
function(tavrel_use_pch target)
  if(TAVREL_PCH)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      # An executable's units compile position-independent code as the
      # libraries' do (-fPIC after -fPIE: the last one counts), since a header
      # precompiled for one kind does not serve the other, and precompiling
      # the framework's headers costs as much as a large unit.
      target_compile_options(${target} PRIVATE -fPIC)
    endif()
    if("TEST" IN_LIST ARGN AND TARGET tavrel_pch_test)
      target_precompile_headers(${target} REUSE_FROM tavrel_pch_test)
    else()
      target_precompile_headers(${target} REUSE_FROM tavrel_pch)
    endif()
  endif()
endfunction()

# tavrel_add_library(<target> [SOURCES_DIR <dir>] [EXCLUDE <regex>] [DEPS <targets...>])
# A static library of every .cpp below SOURCES_DIR (default: the current folder),
# with the project root on the include path so headers are included as
# "engine/Foo.h". Links tavrel_juce publicly.
function(tavrel_add_library target)
  cmake_parse_arguments(A "" "SOURCES_DIR;EXCLUDE" "DEPS" ${ARGN})
  if(NOT A_SOURCES_DIR)
    set(A_SOURCES_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${A_SOURCES_DIR}/*.cpp")
  if(A_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${A_EXCLUDE}")
  endif()
  if(NOT srcs)
    # A folder with headers only (or nothing yet) still gives a target others can link.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE tavrel_juce ${A_DEPS})
    return()
  endif()
  add_library(${target} STATIC ${srcs})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC tavrel_juce ${A_DEPS} PRIVATE tavrel_warnings)
  tavrel_unity_batches(${target} ${TAVREL_UNITY_LIBS})
  tavrel_use_pch(${target})
endfunction()

# tavrel_add_test(<target> [SOURCES_DIR <dir>] DEPS <targets...> [LABELS <labels>] [SERIAL])
# SERIAL: the binary's tests run alone (real-time pacing that other tests would disturb).
# One GoogleTest executable from the .cpp files of SOURCES_DIR (not its sub-folders,
# which have executables of their own); tests are
# registered with CTest one by one.
function(tavrel_add_test target)
  cmake_parse_arguments(A "SERIAL" "SOURCES_DIR" "DEPS;LABELS" ${ARGN})
  if(NOT A_SOURCES_DIR)
    set(A_SOURCES_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  set(serial "")
  if(A_SERIAL)
    set(serial RUN_SERIAL TRUE)
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS "${A_SOURCES_DIR}/*.cpp")
  if(NOT srcs)
    message(STATUS "${target}: no test sources yet")
    return()
  endif()
  add_executable(${target} ${srcs})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${target} PRIVATE ${A_DEPS} tavrel_test_support GTest::gtest GTest::gmock tavrel_test_warnings)
  tavrel_unity_batches(${target} ${TAVREL_UNITY_TESTS})
  tavrel_use_pch(${target} TEST)
  if("tsan" IN_LIST A_LABELS)
    # Lock-free code: these binaries also run in the ThreadSanitizer build.
    set_property(GLOBAL APPEND PROPERTY TAVREL_TSAN_TARGETS ${target})
  endif()
  if("asan" IN_LIST A_LABELS)
    # Core code: these binaries also run in the AddressSanitizer and
    # UndefinedBehaviorSanitizer build.
    set_property(GLOBAL APPEND PROPERTY TAVREL_ASAN_TARGETS ${target})
  endif()
  # Labels go on the folder: test properties given through discovery travel
  # as one flat list, which splits a list of labels.
  set_property(DIRECTORY APPEND PROPERTY LABELS ${A_LABELS})
  tavrel_discover_tests(${target} ${serial})
endfunction()

# The exit code of a test process whose tests all skipped themselves
# (tests/support/TestMain.cpp); CTest reports such a test as skipped.
set(TAVREL_TEST_SKIP_CODE 77)

# tavrel_discover_tests(<target> [<test properties>...])
# Registers each GoogleTest test of <target> with CTest.
function(tavrel_discover_tests target)
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 120
    PROPERTIES ENVIRONMENT "TAVREL_SOURCE_DIR=${PROJECT_SOURCE_DIR}" SKIP_RETURN_CODE ${TAVREL_TEST_SKIP_CODE} ${ARGN})
endfunction()

# tavrel_add_bench(<target> [SOURCES_DIR <dir>] DEPS <targets...>)
function(tavrel_add_bench target)
  cmake_parse_arguments(A "" "SOURCES_DIR" "DEPS" ${ARGN})
  if(NOT A_SOURCES_DIR)
    set(A_SOURCES_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS "${A_SOURCES_DIR}/*.cpp")
  if(NOT srcs)
    message(STATUS "${target}: no benchmark sources yet")
    return()
  endif()
  # Outside the default build: neither the program nor a test needs them, so
  # the test command builds them (target tavrel_benches) beside the tests.
  add_executable(${target} EXCLUDE_FROM_ALL ${srcs})
  add_dependencies(tavrel_benches ${target})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/bench)
  target_link_libraries(${target} PRIVATE ${A_DEPS} benchmark::benchmark tavrel_warnings)
  tavrel_unity_batches(${target} ${TAVREL_UNITY_TESTS})
  tavrel_use_pch(${target})
endfunction()

# tavrel_add_binary_data(<target> HEADER_NAME <name.h> NAMESPACE <ns> SOURCES <files...>)
# The framework's embedded-data library, generated only when one of its files
# changes. (juce_add_binary_data rewrites its input list at every configure and
# depends on that list alone: each configure regenerated and recompiled the data
# and relinked everything above it, while an edited file was never picked up.)
function(tavrel_add_binary_data target)
  cmake_parse_arguments(A "" "HEADER_NAME;NAMESPACE" "SOURCES" ${ARGN})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_${target}/JuceLibraryCode)
  set(generated "")
  set(listed "")
  set(index 1)
  foreach(f IN LISTS A_SOURCES)
    get_filename_component(f "${f}" ABSOLUTE)
    string(APPEND listed "${f}\n")
    list(APPEND generated ${out}/BinaryData${index}.cpp)
    math(EXPR index "${index} + 1")
  endforeach()
  list(APPEND generated ${out}/${A_HEADER_NAME})
  # Written only when the list itself changes, so its time stamp means something.
  file(CONFIGURE OUTPUT ${out}/input_file_list CONTENT "${listed}" @ONLY)
  add_custom_command(OUTPUT ${generated}
    COMMAND juce::juceaide binarydata ${A_NAMESPACE} ${A_HEADER_NAME} ${out} ${out}/input_file_list
    DEPENDS ${out}/input_file_list ${A_SOURCES}
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    VERBATIM)
  add_library(${target} STATIC ${generated})
  target_include_directories(${target} INTERFACE ${out})
  target_compile_features(${target} PRIVATE cxx_std_17)
endfunction()
