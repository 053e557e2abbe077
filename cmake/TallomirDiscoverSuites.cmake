# Run after a test binary is linked: lists its tests and writes one CTest test per suite
# (`--gtest_filter=Suite.*`) into CTEST_FILE. A test process costs about a second to start under
# the sanitizers (more for the binaries that wire the whole program), which one process per test
# paid two thousand times; a suite shares one start and still runs beside the others.
#
# A binary may hold the tests of several folders (tests/test_program holds every PROGRAM folder):
# each test's source file says its folder, whose build folder is the suite's working directory and
# whose target name its label, as when the folder was a binary of its own. A suite with tests in
# two folders stops the build: its tests would run as one CTest test with one working directory,
# and a fixture of one folder would meet the other's tests.
#
# Variables: TEST_EXECUTABLE, TEST_TARGET (the binary's target), CTEST_FILE, FOLDERS_FILE (the
# folders, written by tl_add_test), COMPILE_DIR (the folder the compiler ran in: a relative
# source file name is relative to it).
cmake_policy(VERSION 3.25)
include("${FOLDERS_FILE}")

set(_json "${CTEST_FILE}.list.json")
file(REMOVE "${_json}")
get_filename_component(_exe_dir "${TEST_EXECUTABLE}" DIRECTORY)
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env QT_QPA_PLATFORM=offscreen "${TEST_EXECUTABLE}" --gtest_list_tests
          "--gtest_output=json:${_json}"
  WORKING_DIRECTORY "${_exe_dir}"
  TIMEOUT 120
  OUTPUT_VARIABLE _out
  ERROR_VARIABLE _err
  RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0 OR NOT EXISTS "${_json}")
  message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed (${_rc}):\n${_out}\n${_err}")
endif()

# GoogleTest writes one key to a line: a suite's "name" is followed by its "tests" count, a test's
# "name" by its "file" (after a parameter's "value_param" or "type_param"). A bracket would keep
# the list from splitting at the semicolons after it (no name or file holds one).
file(READ "${_json}" _out)
file(REMOVE "${_json}")
string(REPLACE ";" "\\;" _out "${_out}")
string(REPLACE "[" "(" _out "${_out}")
string(REPLACE "]" ")" _out "${_out}")
string(REPLACE "\n" ";" _lines "${_out}")
list(LENGTH TL_FOLDERS _folder_count)
set(_suites "")
set(_current "")
set(_name "")
foreach(_line IN LISTS _lines)
  if(_line MATCHES "^ *\"name\": \"(.*)\",?$")
    string(REPLACE "\\/" "/" _name "${CMAKE_MATCH_1}")
  elseif(_line MATCHES "^ *\"tests\": [0-9]+,?$")
    set(_current "${_name}")
    set(_name "")
  elseif(_line MATCHES "^ *\"file\": \"(.*)\",?$" AND NOT _current STREQUAL "")
    set(_file "${CMAKE_MATCH_1}")
    set(_test "${_name}")
    set(_name "")
    # A suite whose tests are all disabled is left out, as GoogleTest leaves them out.
    if(_current MATCHES "^(.*/)?DISABLED_" OR _test MATCHES "^DISABLED_")
      continue()
    endif()
    if(_folder_count EQUAL 1)
      set(_folder "${TL_FOLDERS}")
    else()
      string(REPLACE "\\/" "/" _file "${_file}")
      string(REPLACE "\\\\" "\\" _file "${_file}")
      get_filename_component(_file "${_file}" ABSOLUTE BASE_DIR "${COMPILE_DIR}")
      # The folder whose source folder holds the file most closely (tests/shell/help before
      # tests/shell).
      set(_folder "")
      set(_best 0)
      foreach(_f IN LISTS TL_FOLDERS)
        string(LENGTH "${TL_FOLDER_${_f}_SOURCE_DIR}/" _len)
        string(SUBSTRING "${_file}" 0 ${_len} _head)
        if(_head STREQUAL "${TL_FOLDER_${_f}_SOURCE_DIR}/" AND _len GREATER _best)
          set(_folder "${_f}")
          set(_best ${_len})
        endif()
      endforeach()
      # A file named as another clone of the tree names it (an object from the compiler cache
      # built there): the folder whose place in the tree it holds.
      if(_folder STREQUAL "")
        foreach(_f IN LISTS TL_FOLDERS)
          string(LENGTH "${TL_FOLDER_${_f}_TREE_DIR}/" _len)
          string(FIND "/${_file}" "/${TL_FOLDER_${_f}_TREE_DIR}/" _at)
          if(NOT _at EQUAL -1 AND _len GREATER _best)
            set(_folder "${_f}")
            set(_best ${_len})
          endif()
        endforeach()
      endif()
      if(_folder STREQUAL "")
        message(FATAL_ERROR "${TEST_TARGET}: the test ${_current}.${_test} is in ${_file}, in none of the "
                            "binary's test folders (${TL_FOLDERS})")
      endif()
    endif()
    if(NOT "${_current}" IN_LIST _suites)
      list(APPEND _suites "${_current}")
      set(_where_${_current} "${_folder}")
    elseif(NOT _where_${_current} STREQUAL _folder)
      message(FATAL_ERROR "${TEST_TARGET}: the suite ${_current} has tests in two folders "
        "(${TL_FOLDER_${_where_${_current}}_SOURCE_DIR} and ${TL_FOLDER_${_folder}_SOURCE_DIR}), which "
        "share one binary: give the suite of one of them another name")
    endif()
  endif()
endforeach()

set(_text "# Written by TallomirDiscoverSuites.cmake from ${TEST_TARGET}: one test per suite.\n")
foreach(_suite IN LISTS _suites)
  set(_folder "${_where_${_suite}}")
  if(DEFINED TL_FOLDER_${_folder}_ONE_TEST)
    list(APPEND _one_${_folder} "${_suite}.*")
    continue()
  endif()
  set(_labels "${_folder}")
  if(NOT _folder STREQUAL TEST_TARGET)
    list(APPEND _labels "${TEST_TARGET}")
  endif()
  string(APPEND _text
    "add_test([==[${_suite}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${_suite}.*]==])\n"
    "set_tests_properties([==[${_suite}]==] PROPERTIES WORKING_DIRECTORY [==[${TL_FOLDER_${_folder}_BINARY_DIR}]==]"
    " ENVIRONMENT QT_QPA_PLATFORM=offscreen LABELS [==[${_labels}]==])\n")
endforeach()
# A folder whose suites run as one test, through its launcher.
foreach(_folder IN LISTS TL_FOLDERS)
  if(NOT DEFINED TL_FOLDER_${_folder}_ONE_TEST)
    continue()
  endif()
  set(_name "${TL_FOLDER_${_folder}_ONE_TEST}")
  if(NOT DEFINED _one_${_folder})
    string(APPEND _text "add_test([==[${_name}]==] [==[${CMAKE_COMMAND}]==] -E echo [==[${TEST_TARGET} has no tests of ${_folder}]==])\n"
      "set_tests_properties([==[${_name}]==] PROPERTIES WILL_FAIL TRUE)\n")
    continue()
  endif()
  string(REPLACE ";" ":" _filter "${_one_${_folder}}")
  set(_command "")
  foreach(_arg IN LISTS TL_FOLDER_${_folder}_ONE_TEST_LAUNCHER)
    string(APPEND _command " [==[${_arg}]==]")
  endforeach()
  string(APPEND _text
    "add_test([==[${_name}]==]${_command} [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${_filter}]==])\n"
    "set_tests_properties([==[${_name}]==] PROPERTIES WORKING_DIRECTORY [==[${TL_FOLDER_${_folder}_BINARY_DIR}]==]"
    " LABELS [==[${_folder}]==])\n")
  if(DEFINED TL_FOLDER_${_folder}_ONE_TEST_TIMEOUT)
    string(APPEND _text "set_tests_properties([==[${_name}]==] PROPERTIES TIMEOUT [==[${TL_FOLDER_${_folder}_ONE_TEST_TIMEOUT}]==])\n")
  endif()
  if(DEFINED TL_FOLDER_${_folder}_ONE_TEST_ENVIRONMENT)
    string(APPEND _text "set_tests_properties([==[${_name}]==] PROPERTIES ENVIRONMENT [==[${TL_FOLDER_${_folder}_ONE_TEST_ENVIRONMENT}]==])\n")
  endif()
endforeach()
if(_suites STREQUAL "")
  string(APPEND _text "add_test([==[${TEST_TARGET}_has_no_tests]==] [==[${CMAKE_COMMAND}]==] -E false)\n")
endif()
file(WRITE "${CTEST_FILE}" "${_text}")
