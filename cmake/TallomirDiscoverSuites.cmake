# Run after a test binary is linked: lists its tests and writes one CTest test per suite
# (`--gtest_filter=Suite.*`) into CTEST_FILE. A test process costs about a second to start under
# the sanitizers (more for the binaries that wire the whole program), which one process per test
# paid two thousand times; a suite shares one start and still runs beside the others.
#
# Variables: TEST_EXECUTABLE, TEST_TARGET, CTEST_FILE, TEST_WORKING_DIR.
cmake_policy(VERSION 3.25)
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env QT_QPA_PLATFORM=offscreen "${TEST_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${TEST_WORKING_DIR}"
  TIMEOUT 60
  OUTPUT_VARIABLE _out
  ERROR_VARIABLE _err
  RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed (${_rc}):\n${_out}\n${_err}")
endif()

string(REPLACE ";" "\\;" _out "${_out}")
string(REPLACE "\n" ";" _lines "${_out}")
set(_suites "")
set(_current "")
set(_has_test FALSE)
foreach(_line IN LISTS _lines)
  if(_line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(_current "${CMAKE_MATCH_1}")
  elseif(_line MATCHES "^  ([^ #]+)" AND NOT _current STREQUAL "")
    # A suite whose tests are all disabled is left out, as GoogleTest leaves them out.
    if(NOT _current MATCHES "^(.*/)?DISABLED_" AND NOT CMAKE_MATCH_1 MATCHES "^DISABLED_")
      if(NOT "${_current}" IN_LIST _suites)
        list(APPEND _suites "${_current}")
      endif()
    endif()
  endif()
endforeach()

set(_text "# Written by TallomirDiscoverSuites.cmake from ${TEST_TARGET}: one test per suite.\n")
foreach(_suite IN LISTS _suites)
  string(APPEND _text
    "add_test([==[${_suite}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${_suite}.*]==])\n"
    "set_tests_properties([==[${_suite}]==] PROPERTIES WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==]"
    " ENVIRONMENT QT_QPA_PLATFORM=offscreen LABELS [==[${TEST_TARGET}]==])\n")
endforeach()
if(_suites STREQUAL "")
  string(APPEND _text "add_test([==[${TEST_TARGET}_has_no_tests]==] [==[${CMAKE_COMMAND}]==] -E false)\n")
endif()
file(WRITE "${CTEST_FILE}" "${_text}")
