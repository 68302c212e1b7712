# `header_check`: every header of the source folders compiled alone, in a
# translation unit of its own that includes only that header (or as the first
# include of its own .cpp in the build), with the project's include paths,
# definitions and warnings. A header that leans on what its includer happened
# to include before it fails here. Not part of the
# default build; scripts/check-layering.sh builds it.
#
# No precompiled header: loading the framework's whole precompiled module set
# costs more per unit than parsing the few modules a header includes, and
# without it a header that forgets a framework or standard header fails too.
set(tavrel_header_check_dirs
  platform app main engine ui editor nord organ pads master midi scenes library plugins shell studio remote)
set(tavrel_header_check_globs "")
foreach(dir IN LISTS tavrel_header_check_dirs)
  list(APPEND tavrel_header_check_globs "${PROJECT_SOURCE_DIR}/${dir}/*.h")
endforeach()
file(GLOB_RECURSE tavrel_headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR} ${tavrel_header_check_globs})
list(SORT tavrel_headers)

set(tavrel_header_units "")
foreach(h IN LISTS tavrel_headers)
  # A header whose own .cpp includes it first is already compiled alone by the
  # build, with the same paths and warnings; only the others need a unit here.
  # (Read at configure time: a .cpp whose first include changes takes effect at
  # the next configure, as every clean build does.)
  string(REGEX REPLACE "\\.h$" ".cpp" own "${PROJECT_SOURCE_DIR}/${h}")
  if(EXISTS "${own}")
    file(STRINGS "${own}" first_include REGEX "^[ \t]*#[ \t]*include" LIMIT_COUNT 1)
    if(first_include STREQUAL "#include \"${h}\"")
      continue()
    endif()
  endif()
  string(REGEX REPLACE "\\.h$" ".cpp" unit "${CMAKE_BINARY_DIR}/header_check/${h}")
  # Written only when the text changes, so the units are not rebuilt at each configure.
  file(CONFIGURE OUTPUT ${unit} CONTENT "#include \"${h}\"\n" @ONLY)
  list(APPEND tavrel_header_units ${unit})
endforeach()

add_library(header_check OBJECT EXCLUDE_FROM_ALL ${tavrel_header_units})
target_include_directories(header_check PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(header_check PRIVATE tavrel_juce tavrel_warnings)
# Nothing is generated from these units but the check: no optimisation, no debug info.
target_compile_options(header_check PRIVATE -O0 -g0)
