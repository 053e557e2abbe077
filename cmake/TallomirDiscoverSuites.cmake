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
# Short suites of one folder share a test process: most suites take a few tenths of a second,
# about what the process's start costs, so their start-ups would be most of the run. A suite that
# took GROUP_SECONDS or more in COSTS_FILE (seconds per suite, tests/ctest-costs.txt; a suite not
# listed counts as one second) is a test of its own; the others are joined, in the binary's order,
# into tests of about GROUP_SECONDS named by their suites ("SuiteA,SuiteB": ctest -R still selects
# by suite name). GROUP_SECONDS 0 gives every suite a test of its own.
#
# Every test holds one processor of the run (RESOURCE_GROUPS cpus:1) unless all its suites are
# marked "waits" in COSTS_FILE: suites that spend their time waiting (on a server, a relay, a child
# that sleeps), not working: given a resource file of as many "cpus" as the machine has processors
# and a few test slots more, CTest runs such suites beside the others instead of keeping a
# processor idle. scripts/run-tests.sh does not do so yet (the tests made outside this discovery
# hold no processor); a run without a resource file ignores the property.
#
# Variables: TEST_EXECUTABLE, TEST_TARGET (the binary's target), CTEST_FILE, FOLDERS_FILE (the
# folders, written by tl_add_test), COMPILE_DIR (the folder the compiler ran in: a relative
# source file name is relative to it), COSTS_FILE and GROUP_SECONDS (optional).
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

# Seconds per suite, as milliseconds (CMake's arithmetic is whole numbers), and the suites that
# hold no processor (the word "waits" after their seconds).
if(NOT DEFINED GROUP_SECONDS OR GROUP_SECONDS STREQUAL "")
  set(GROUP_SECONDS 0)
endif()
math(EXPR _group_ms "${GROUP_SECONDS} * 1000")
if(NOT "${COSTS_FILE}" STREQUAL "" AND EXISTS "${COSTS_FILE}")
  file(STRINGS "${COSTS_FILE}" _cost_lines REGEX "^[^#].* [0-9.]+( waits)?$")
  foreach(_line IN LISTS _cost_lines)
    if(_line MATCHES "^([^ ]+) ([0-9]+)(\\.([0-9]*))?( waits)?$")
      set(_suite_name "${CMAKE_MATCH_1}")
      if(NOT "${CMAKE_MATCH_5}" STREQUAL "")
        set("_nocpu_${_suite_name}" TRUE)
      endif()
      if(_group_ms GREATER 0)
        string(SUBSTRING "${CMAKE_MATCH_4}000" 0 3 _frac)
        math(EXPR _ms "${CMAKE_MATCH_2} * 1000 + 1${_frac} - 1000")
        set("_cost_${_suite_name}" ${_ms})
      endif()
    endif()
  endforeach()
endif()

# _flush(folder): writes the folder's waiting suites as one test.
set(_text "# Written by TallomirDiscoverSuites.cmake from ${TEST_TARGET}: a test per suite, short ones together.\n")
macro(_flush _f)
  if(NOT "${_wait_${_f}}" STREQUAL "")
    string(REPLACE ";" "," _name "${_wait_${_f}}")
    list(TRANSFORM _wait_${_f} APPEND ".*" OUTPUT_VARIABLE _filter)
    string(REPLACE ";" ":" _filter "${_filter}")
    set(_labels "${_f}")
    if(NOT "${_f}" STREQUAL TEST_TARGET)
      list(APPEND _labels "${TEST_TARGET}")
    endif()
    # A joined test's cost is its suites' (CTest starts the costliest first; a suite's own cost
    # comes from the cost file scripts/run-tests.sh seeds).
    set(_cost "")
    list(LENGTH _wait_${_f} _count)
    if(_count GREATER 1)
      math(EXPR _whole "${_wait_ms_${_f}} / 1000")
      math(EXPR _part "${_wait_ms_${_f}} % 1000 + 1000")
      string(SUBSTRING "${_part}" 1 3 _part)
      set(_cost " COST ${_whole}.${_part}")
    endif()
    string(APPEND _text
      "add_test([==[${_name}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${_filter}]==])\n"
      "set_tests_properties([==[${_name}]==] PROPERTIES WORKING_DIRECTORY [==[${TL_FOLDER_${_f}_BINARY_DIR}]==]"
      " ENVIRONMENT QT_QPA_PLATFORM=offscreen LABELS [==[${_labels}]==]${_cost})\n")
    # A processor of the run's, unless every suite of the test only waits.
    set(_holds_processor FALSE)
    foreach(_s IN LISTS _wait_${_f})
      if(NOT DEFINED "_nocpu_${_s}")
        set(_holds_processor TRUE)
      endif()
    endforeach()
    if(_holds_processor)
      string(APPEND _text "set_tests_properties([==[${_name}]==] PROPERTIES RESOURCE_GROUPS cpus:1)\n")
    endif()
    set(_wait_${_f} "")
    set(_wait_ms_${_f} 0)
  endif()
endmacro()
set(_waiting_folders "")
foreach(_suite IN LISTS _suites)
  set(_folder "${_where_${_suite}}")
  if(DEFINED TL_FOLDER_${_folder}_ONE_TEST)
    list(APPEND _one_${_folder} "${_suite}.*")
    continue()
  endif()
  set(_ms 1000)
  if(DEFINED "_cost_${_suite}")
    set(_ms "${_cost_${_suite}}")
  endif()
  if(NOT _folder IN_LIST _waiting_folders)
    list(APPEND _waiting_folders "${_folder}")
    set(_wait_${_folder} "")
    set(_wait_ms_${_folder} 0)
  endif()
  if(_group_ms EQUAL 0 OR _ms GREATER_EQUAL _group_ms)
    # A test of its own; the folder's waiting suites stay waiting.
    set(_held "${_wait_${_folder}}")
    set(_held_ms "${_wait_ms_${_folder}}")
    set(_wait_${_folder} "${_suite}")
    set(_wait_ms_${_folder} ${_ms})
    _flush("${_folder}")
    set(_wait_${_folder} "${_held}")
    set(_wait_ms_${_folder} "${_held_ms}")
    continue()
  endif()
  list(APPEND _wait_${_folder} "${_suite}")
  math(EXPR _wait_ms_${_folder} "${_wait_ms_${_folder}} + ${_ms}")
  if(_wait_ms_${_folder} GREATER_EQUAL _group_ms)
    _flush("${_folder}")
  endif()
endforeach()
foreach(_folder IN LISTS _waiting_folders)
  _flush("${_folder}")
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
    " LABELS [==[${_folder}]==])\n"
    "set_tests_properties([==[${_name}]==] PROPERTIES RESOURCE_GROUPS cpus:1)\n")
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
