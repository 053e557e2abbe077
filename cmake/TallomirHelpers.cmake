# Helpers shared by every subsystem folder.

set(TL_WARNINGS -Wall -Wextra -Wpedantic -Wno-unused-parameter)

# tl_add_library(<target> [RECURSE] [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
# One static library per subsystem folder: every .cpp in the calling folder (and, with RECURSE,
# in its subfolders).
function(tl_add_library target)
  cmake_parse_arguments(ARG "RECURSE" "" "PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  if(ARG_RECURSE)
    file(GLOB_RECURSE _sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  else()
    file(GLOB _sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  endif()
  add_library(${target} STATIC ${_sources})
  target_include_directories(${target} PUBLIC "${CMAKE_SOURCE_DIR}/src")
  target_compile_options(${target} PRIVATE ${TL_WARNINGS})
  target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# tl_add_test(<target> LIBS ...): one GoogleTest binary per tests/<subsystem> folder,
# built from every .cpp there, registered with CTest.
function(tl_add_test target)
  cmake_parse_arguments(ARG "GUI;RECURSE" "" "LIBS" ${ARGN})
  set(_support tl_testsupport)
  if(ARG_GUI)
    set(_support tl_testsupport_gui)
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
