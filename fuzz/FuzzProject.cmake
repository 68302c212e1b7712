# Included by each fuzz folder whose fuzzers link the project's own libraries,
# whether it is built as part of fuzz/CMakeLists.txt or alone.
#
# The project is added once (without its tests and benchmarks), by the first
# folder that needs it; only what the fuzzers link is compiled. Coverage and
# AddressSanitizer go on our own code only (every target of ours links
# tavrel_warnings): the fuzzer is guided by the readers' paths, and the
# framework library compiles plain, about a third faster.
get_filename_component(TAVREL_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
if(NOT TARGET tavrel_warnings)
  set(TAVREL_BUILD_TESTS OFF CACHE BOOL "" FORCE)
  set(TAVREL_BUILD_BENCH OFF CACHE BOOL "" FORCE)
  add_subdirectory(${TAVREL_ROOT} tavrel EXCLUDE_FROM_ALL)
  target_compile_options(tavrel_warnings INTERFACE -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address)
endif()

# tavrel_fuzzer(<target> <source> <library>...): a fuzzer of one source that
# links the named libraries of the project and the fuzzer driver.
function(tavrel_fuzzer target source)
  add_executable(${target} ${source})
  target_link_libraries(${target} PRIVATE ${ARGN} tavrel_warnings)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer,address)
endfunction()
