# `header_check`: every header of the source folders compiled alone, in a
# translation unit of its own that includes only that header, with the
# project's include paths, definitions and warnings (scripts/header-check.py
# says how, and why it is done with clang and a few precompiled framework module
# sets). Not part of the default build; scripts/check-layering.sh builds it.
find_program(TAVREL_HEADER_CHECK_CXX NAMES clang++-14 clang++
  DOC "clang, which compiles the header check (scripts/check-layering.sh)")
find_program(TAVREL_PYTHON3 NAMES python3 DOC "Python 3, which runs the header check")
# The parser library of that same clang (its precompiled headers fit no other).
set(tavrel_libclang "")
if(TAVREL_HEADER_CHECK_CXX)
  get_filename_component(clang_bin "${TAVREL_HEADER_CHECK_CXX}" REALPATH)
  get_filename_component(clang_bin "${clang_bin}" DIRECTORY)
  get_filename_component(clang_lib "${clang_bin}/../lib/libclang.so.1" ABSOLUTE)
  if(EXISTS "${clang_lib}")
    set(tavrel_libclang "${clang_lib}")
  endif()
endif()
if(NOT tavrel_libclang OR NOT TAVREL_PYTHON3)
  add_custom_target(header_check
    COMMAND ${CMAKE_COMMAND} -E echo
      "The header check needs clang++-14 with its libclang (Debian packages clang-14, libclang1-14) and python3."
    COMMAND ${CMAKE_COMMAND} -E false)
  return()
endif()

set(tavrel_header_check_dir ${CMAKE_BINARY_DIR}/header_check)
set(tavrel_header_check_script ${PROJECT_SOURCE_DIR}/scripts/header-check.py)

# What every unit of ours is compiled with: the framework's definitions and
# include folders (as system folders), the project root, our warnings. The
# compiler's own folders are left out, as the build leaves them out: named
# again with -isystem they would change the order the standard library's
# headers rely on.
set(implicit_dirs "")
foreach(dir IN LISTS CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES)
  string(REGEX REPLACE "([][+.*?()^$|\\\\])" "\\\\\\1" dir "${dir}")
  list(APPEND implicit_dirs "${dir}")
endforeach()
list(JOIN implicit_dirs "|" implicit_dirs)
set(defines "$<REMOVE_DUPLICATES:$<TARGET_PROPERTY:tavrel_juce,INTERFACE_COMPILE_DEFINITIONS>>")
set(includes "$<FILTER:$<REMOVE_DUPLICATES:$<TARGET_PROPERTY:tavrel_juce,INTERFACE_INCLUDE_DIRECTORIES>>,EXCLUDE,^(${implicit_dirs})$>")
# As a command's arguments (lists expanded), and as the checker's file (one per line).
set(tavrel_hc_flags
  -std=c++17 ${TAVREL_WARNING_OPTIONS}
  "-D$<JOIN:${defines},$<SEMICOLON>-D>"
  -I${PROJECT_SOURCE_DIR}
  "-isystem$<SEMICOLON>$<JOIN:${includes},$<SEMICOLON>-isystem$<SEMICOLON>>")
string(REPLACE ";" "\n" flag_lines "-std=c++17;${TAVREL_WARNING_OPTIONS}")
file(GENERATE OUTPUT ${tavrel_header_check_dir}/flags.txt
  CONTENT "${flag_lines}\n-D$<JOIN:${defines},\n-D>\n-I${PROJECT_SOURCE_DIR}\n-isystem\n$<JOIN:${includes},\n-isystem\n>\n")

# A precompiled header for each framework module set that two headers or more
# reach: its modules, nothing else. Templates are instantiated once there
# rather than at the end of every unit. The sets are read at configure time;
# the checker scans the headers again when it runs and uses a set's
# precompiled header only for a header that reaches exactly that set, so a set
# that changed since costs time (its headers compile without one), never
# honesty.
execute_process(
  COMMAND ${TAVREL_PYTHON3} ${tavrel_header_check_script} groups ${PROJECT_SOURCE_DIR} ${JUCE_MODULES_DIR}
  OUTPUT_VARIABLE groups OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE groups_result)
if(NOT groups_result EQUAL 0)
  message(FATAL_ERROR "scripts/header-check.py could not read the headers' includes")
endif()
string(REPLACE "\n" ";" groups "${groups}")
set(tavrel_hc_pchs "")
set(pch_lines "")
foreach(group IN LISTS groups)
  set(pch_source ${tavrel_header_check_dir}/pch/${group}.hxx)
  set(pch ${tavrel_header_check_dir}/pch/${group}.pch)
  string(REPLACE "+" ";" modules "${group}")
  set(text "")
  foreach(m IN LISTS modules)
    string(APPEND text "#include <${m}/${m}.h>\n")
  endforeach()
  # Written only when the text changes, so the header is not rebuilt at each configure.
  file(CONFIGURE OUTPUT ${pch_source} CONTENT "${text}" @ONLY)
  add_custom_command(OUTPUT ${pch}
    COMMAND ${TAVREL_HEADER_CHECK_CXX} ${tavrel_hc_flags} -fpch-instantiate-templates
      -x c++-header ${pch_source} -o ${pch} -MD -MF ${pch}.d
    DEPENDS ${pch_source}
    DEPFILE ${pch}.d
    COMMENT "Precompiling the framework modules ${group} for the header check"
    COMMAND_EXPAND_LISTS VERBATIM)
  list(APPEND tavrel_hc_pchs ${pch})
  string(APPEND pch_lines "${group}\t${pch}\n")
endforeach()
file(CONFIGURE OUTPUT ${tavrel_header_check_dir}/pchs.txt CONTENT "${pch_lines}" @ONLY)

# Every header is checked each time the target is built (a minute or so on
# two cores); the precompiled headers are rebuilt only when the framework changes.
add_custom_target(header_check
  COMMAND ${TAVREL_PYTHON3} ${tavrel_header_check_script} check ${PROJECT_SOURCE_DIR} ${JUCE_MODULES_DIR}
    ${tavrel_libclang} ${TAVREL_HEADER_CHECK_CXX} ${tavrel_header_check_dir}/flags.txt
    ${tavrel_header_check_dir}/pchs.txt ${tavrel_header_check_dir}/units
  DEPENDS ${tavrel_hc_pchs}
  USES_TERMINAL VERBATIM)
