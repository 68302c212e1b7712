# `header_check`: every header of the source folders compiled alone, in a
# translation unit of its own that includes only that header, with the
# project's include paths, definitions and warnings. A header that leans on
# what its includer happened to include before it fails here. Not part of the
# default build; scripts/check-layering.sh builds it.
#
# The framework's module headers come precompiled (parsing them is nearly all of
# a header's compile time); a header that forgets a framework or standard header
# the modules already pull in is therefore not caught, one that forgets one of
# our own headers is.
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
set(tavrel_header_check_pch "")
foreach(m IN LISTS TAVREL_JUCE_MODULES)
  list(APPEND tavrel_header_check_pch "<${m}/${m}.h>")
endforeach()
target_precompile_headers(header_check PRIVATE ${tavrel_header_check_pch})
