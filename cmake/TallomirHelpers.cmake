# Helpers shared by every subsystem folder.

set(TL_WARNINGS -Wall -Wextra -Wpedantic -Wno-unused-parameter)

# tl_add_library(<target> [RECURSE] [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
# One static library per subsystem folder: every .cpp in the calling folder (and, with RECURSE,
# in its subfolders, except a subfolder with a CMakeLists.txt of its own: that one is a library
# of its own, such as a subsystem's ui/ library of dialogs).
# Every library lists the project libraries it includes from in PUBLIC_DEPS or PRIVATE_DEPS;
# scripts/check-layers.py fails on an include of a library not listed there and on a cycle.
function(tl_add_library target)
  cmake_parse_arguments(ARG "RECURSE" "" "PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  if(ARG_RECURSE)
    file(GLOB_RECURSE _sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
    file(GLOB_RECURSE _nested LIST_DIRECTORIES false "${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt")
    foreach(_list IN LISTS _nested)
      get_filename_component(_dir "${_list}" DIRECTORY)
      set(_kept)
      foreach(_source IN LISTS _sources)
        string(FIND "${_source}" "${_dir}/" _at)
        if(NOT _at EQUAL 0)
          list(APPEND _kept "${_source}")
        endif()
      endforeach()
      set(_sources ${_kept})
    endforeach()
  else()
    file(GLOB _sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  endif()
  add_library(${target} STATIC ${_sources})
  target_include_directories(${target} PUBLIC "${CMAKE_SOURCE_DIR}/src")
  target_compile_options(${target} PRIVATE ${TL_WARNINGS})
  target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# tl_add_test(<target> [GUI | PROGRAM] [RECURSE] LIBS ...): one GoogleTest binary per
# tests/<subsystem> folder, built from every .cpp there, registered with CTest. GUI gives it a
# widgets test main; PROGRAM one that also wires the program's subsystems first (as apps/brivex
# does), for tests of a main window with everything behind it.
function(tl_add_test target)
  cmake_parse_arguments(ARG "GUI;PROGRAM;RECURSE" "" "LIBS" ${ARGN})
  set(_support tl_testsupport)
  if(ARG_GUI)
    set(_support tl_testsupport_gui)
  endif()
  if(ARG_PROGRAM)
    set(_support tl_testsupport_program)
  endif()
  if(ARG_RECURSE)
    file(GLOB_RECURSE _sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  else()
    file(GLOB _sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  endif()
  add_executable(${target} ${_sources})
  target_compile_options(${target} PRIVATE ${TL_WARNINGS})
  target_include_directories(${target} PRIVATE "${CMAKE_SOURCE_DIR}/tests")
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} ${_support} GTest::gtest GTest::gmock)
  # Test discovery hands set_tests_properties one value per property, so the environment is one
  # variable here; the test mains set the web engine's flags themselves, and the program folder
  # falls back to the build tree's.
  gtest_discover_tests(${target}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

