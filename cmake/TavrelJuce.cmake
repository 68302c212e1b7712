# JUCE is compiled exactly once, into tavrel_juce. Every other target links
# tavrel_juce and gets the module include paths and JUCE_* definitions from it;
# none of them links a juce:: module target itself (that would compile the
# modules again and risk one-definition-rule violations).
set(TAVREL_JUCE_MODULES
  juce_core juce_events juce_data_structures juce_graphics juce_gui_basics
  juce_gui_extra juce_audio_basics juce_audio_devices juce_audio_formats
  juce_audio_processors juce_audio_utils juce_dsp juce_cryptography juce_opengl)

# TAVREL_PREBUILT_JUCE: the library a build with the same settings already
# compiled (the fuzzers' clang build and the AddressSanitizer build link the
# main build's; neither instruments the framework). Its modules are then not
# compiled again: both compilers share the C++ library and its ABI, so a copy
# compiled once more is the same code.
set(TAVREL_PREBUILT_JUCE "" CACHE FILEPATH "An already built tavrel_juce library to link instead of compiling the modules")
if(TAVREL_PREBUILT_JUCE)
  set(_tavrel_juce_scope INTERFACE)
  add_library(tavrel_juce INTERFACE)
  # Exactly the include paths, definitions and libraries linking the modules
  # gives, without the modules' sources (those come with the module targets).
  foreach(m IN LISTS TAVREL_JUCE_MODULES)
    target_include_directories(tavrel_juce SYSTEM INTERFACE $<TARGET_PROPERTY:juce::${m},INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_definitions(tavrel_juce INTERFACE $<TARGET_PROPERTY:juce::${m},INTERFACE_COMPILE_DEFINITIONS>)
    get_target_property(_tavrel_juce_deps juce::${m} INTERFACE_LINK_LIBRARIES)
    foreach(d IN LISTS _tavrel_juce_deps)
      if(NOT d IN_LIST TAVREL_JUCE_MODULES)
        target_link_libraries(tavrel_juce INTERFACE ${d})
      endif()
    endforeach()
  endforeach()
  target_link_libraries(tavrel_juce INTERFACE ${TAVREL_PREBUILT_JUCE} juce::juce_recommended_config_flags)
else()
  set(_tavrel_juce_scope PUBLIC)
  add_library(tavrel_juce STATIC)
  set(_tavrel_juce_links "")
  foreach(m IN LISTS TAVREL_JUCE_MODULES)
    list(APPEND _tavrel_juce_links juce::${m})
  endforeach()
  target_link_libraries(tavrel_juce
    PRIVATE ${_tavrel_juce_links}
    PUBLIC juce::juce_recommended_config_flags)
endif()

# Every JUCE_* setting lives here.
target_compile_definitions(tavrel_juce ${_tavrel_juce_scope}
  JUCE_STANDALONE_APPLICATION=1
  JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_REPORT_APP_USAGE=0
  JUCE_WEB_BROWSER=0
  JUCE_USE_CURL=1
  JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
  JUCE_JACK=1
  JUCE_ALSA=1
  JUCE_PLUGINHOST_VST3=1
  JUCE_PLUGINHOST_LV2=0
  JUCE_PLUGINHOST_LADSPA=0
  JUCE_USE_CAMERA=0
  JUCE_USE_FLAC=1
  JUCE_USE_OGGVORBIS=1
  JUCE_USE_MP3AUDIOFORMAT=0
  JUCE_STRICT_REFCOUNTEDPOINTER=1
  JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
  JUCE_MODAL_LOOPS_PERMITTED=0
  JUCE_CATCH_UNHANDLED_EXCEPTIONS=0)

# Re-export what the module targets give (include paths, definitions such as
# JUCE_MODULE_AVAILABLE_*) so that users see exactly what the library was built with.
if(NOT TAVREL_PREBUILT_JUCE)
  target_include_directories(tavrel_juce SYSTEM INTERFACE
    $<TARGET_PROPERTY:tavrel_juce,INCLUDE_DIRECTORIES>)
  target_compile_definitions(tavrel_juce INTERFACE
    $<TARGET_PROPERTY:tavrel_juce,COMPILE_DEFINITIONS>)
endif()

# Debian's JUCE is built against the system image, audio-format and font
# libraries; the module targets do not link them.
pkg_check_modules(TAVREL_SYS REQUIRED IMPORTED_TARGET
  libpng libjpeg flac vorbisfile vorbisenc vorbis ogg freetype2 libcurl alsa x11 gl)
target_link_libraries(tavrel_juce ${_tavrel_juce_scope} PkgConfig::TAVREL_SYS pthread dl rt)

# The core module opens libcurl when a web stream first needs it, so a program
# that never downloads (the render tool) does not map libcurl and the thirty
# libraries behind it at start. Only the core module's network file reads the
# setting: it is changed for that file alone, which leaves every other unit's
# command line (and its compiler-cache entry) as it was.
set_source_files_properties(${JUCE_MODULES_DIR}/juce_core/juce_core.cpp
  PROPERTIES COMPILE_OPTIONS "-UJUCE_LOAD_CURL_SYMBOLS_LAZILY;-DJUCE_LOAD_CURL_SYMBOLS_LAZILY=1")

# The name our JACK client (and its ports) carries. Only the audio-devices
# module reads it, so only that file gets the definition.
set_source_files_properties(${JUCE_MODULES_DIR}/juce_audio_devices/juce_audio_devices.cpp
  PROPERTIES COMPILE_DEFINITIONS "JUCE_JACK_CLIENT_NAME=\"TavrelDAW\"")

# Stems may be MP3 files: the audio-formats module registers its MP3 reader
# with the basic formats when this file is built with it. Only that file gets
# the definition, so nothing else is rebuilt for it.
set_source_files_properties(${JUCE_MODULES_DIR}/juce_audio_formats/juce_audio_formats.cpp
  PROPERTIES COMPILE_DEFINITIONS "JUCE_USE_MP3AUDIOFORMAT=1")

# A few framework files are compiled with changes of ours (platform/framework
# holds them as patches). Each patch is applied at configure time to copies in
# the build folder (framework/<module>/...); the module's unity file is copied
# beside them so that its relative includes find the patched copies, and
# everything else it includes comes from the module's own folders.
function(_tavrel_apply_framework_patch patch base)
  set(work ${CMAKE_BINARY_DIR}/framework/patch-work)
  file(REMOVE_RECURSE ${work})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${patch})
  foreach(f ${ARGN})
    get_filename_component(d ${f} DIRECTORY)
    file(MAKE_DIRECTORY ${work}/${d} ${CMAKE_BINARY_DIR}/framework/${base}/${d})
    file(COPY_FILE ${JUCE_MODULES_DIR}/${base}/${f} ${work}/${f})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${JUCE_MODULES_DIR}/${base}/${f})
  endforeach()
  execute_process(COMMAND ${TAVREL_PATCH} -p1 --quiet --input ${patch}
    WORKING_DIRECTORY ${work} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${patch} does not apply to this framework's sources")
  endif()
  # Copied only when changed, so a new configure does not rebuild the module.
  foreach(f ${ARGN})
    file(COPY_FILE ${work}/${f} ${CMAKE_BINARY_DIR}/framework/${base}/${f} ONLY_IF_DIFFERENT)
  endforeach()
  file(REMOVE_RECURSE ${work})
endfunction()

function(_tavrel_use_patched_module module)
  set(dir ${JUCE_MODULES_DIR}/${module})
  set(copy ${CMAKE_BINARY_DIR}/framework/${module})
  file(COPY_FILE ${dir}/${module}.cpp ${copy}/${module}.cpp ONLY_IF_DIFFERENT)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${dir}/${module}.cpp)
  get_target_property(sources ${module} INTERFACE_SOURCES)
  list(TRANSFORM sources REPLACE "^${dir}/${module}\\.cpp$" "${copy}/${module}.cpp")
  set_property(TARGET ${module} PROPERTY INTERFACE_SOURCES "${sources}")
  set_source_files_properties(${copy}/${module}.cpp PROPERTIES
    INCLUDE_DIRECTORIES "${dir};${ARGN};${PROJECT_SOURCE_DIR}")
endfunction()

if(NOT TAVREL_PREBUILT_JUCE)
  find_program(TAVREL_PATCH patch REQUIRED)

  # The VST3 hosting code announces each call it makes into a plug-in
  # through the host-call diagnostics hook (platform/framework), which a
  # scanner worker turns into progress reports.
  _tavrel_apply_framework_patch(${PROJECT_SOURCE_DIR}/platform/framework/vst3-host-diagnostics.patch
    juce_audio_processors format_types/juce_VST3PluginFormat.cpp)
  _tavrel_use_patched_module(juce_audio_processors ${JUCE_MODULES_DIR}/juce_audio_processors/format_types)
  target_sources(tavrel_juce PRIVATE ${PROJECT_SOURCE_DIR}/platform/framework/PluginHostDiagnostics.cpp)
  set_source_files_properties(${PROJECT_SOURCE_DIR}/platform/framework/PluginHostDiagnostics.cpp PROPERTIES
    INCLUDE_DIRECTORIES "${PROJECT_SOURCE_DIR}")

  # An idle window costs no wake-ups: its frame timer rests while nothing
  # listens or paints, and the message loop offers a look before it sleeps
  # (used by platform/QueuedWindowEvents).
  _tavrel_apply_framework_patch(${PROJECT_SOURCE_DIR}/platform/framework/idle-window-frames.patch ""
    juce_events/native/juce_linux_Messaging.cpp
    juce_gui_basics/native/juce_linux_Windowing.cpp
    juce_gui_basics/windows/juce_VBlankAttachement.cpp)
  _tavrel_use_patched_module(juce_events)
  _tavrel_use_patched_module(juce_gui_basics)
endif()
