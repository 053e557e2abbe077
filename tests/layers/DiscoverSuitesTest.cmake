# cmake/TallomirDiscoverSuites.cmake on listings of a binary that holds several test folders:
# each suite gets its folder's working directory and label (the closest folder holding its file),
# a disabled test is left out, a folder's suites run as one test through its launcher, short
# suites of one folder are joined into tests of about the seconds given, a test holds a processor
# of the run unless its suites only wait, and a suite with tests in two folders, or a test outside
# every folder, stops the build and says so.
#
#   cmake -DDISCOVER=<cmake/TallomirDiscoverSuites.cmake> -DFAKE=<fake-gtest-list.sh> -DWORK=<dir>
#         -P DiscoverSuitesTest.cmake
cmake_policy(VERSION 3.25)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/build")
set(_failures 0)

function(_dst_expect text what)
  string(FIND "${text}" "${what}" _at)
  if(_at EQUAL -1)
    message(SEND_ERROR "expected in the tests written:\n  ${what}\ngot:\n${text}")
  endif()
endfunction()

function(_dst_expect_not text what)
  string(FIND "${text}" "${what}" _at)
  if(NOT _at EQUAL -1)
    message(SEND_ERROR "not expected in the tests written:\n  ${what}\ngot:\n${text}")
  endif()
endfunction()

# A listing as GoogleTest writes it: each entry "Suite|Test|file|param" (param may be empty).
function(_dst_listing path)
  set(_text "{\n  \"tests\": 9,\n  \"name\": \"AllTests\",\n  \"testsuites\": [\n")
  set(_suite "")
  foreach(_entry IN LISTS ARGN)
    string(REPLACE "|" ";" _f "${_entry}")
    list(GET _f 0 _s)
    list(GET _f 1 _t)
    list(GET _f 2 _file)
    list(LENGTH _f _n)
    string(REPLACE "/" "\\/" _file "${_file}")
    string(REPLACE "/" "\\/" _s_esc "${_s}")
    if(NOT _s STREQUAL _suite)
      if(NOT _suite STREQUAL "")
        string(APPEND _text "      ]\n    },\n")
      endif()
      string(APPEND _text "    {\n      \"name\": \"${_s_esc}\",\n      \"tests\": 1,\n      \"testsuite\": [\n")
      set(_suite "${_s}")
    endif()
    string(APPEND _text "        {\n          \"name\": \"${_t}\",\n")
    if(_n GREATER 3)
      list(GET _f 3 _param)
      string(APPEND _text "          \"value_param\": \"${_param}\",\n")
    endif()
    string(APPEND _text "          \"file\": \"${_file}\",\n          \"line\": 7\n        },\n")
  endforeach()
  string(APPEND _text "      ]\n    }\n  ]\n}\n")
  file(WRITE "${path}" "${_text}")
endfunction()

# Runs the script on a listing with the folders a (tests/a), b (tests/a/b, inside a) and, when
# given, w (tests/w, its suites as one test). Sets rc, out (the tests written) and err.
function(_dst_run name)
  set(_dir "${WORK}/${name}")
  set(_src "${WORK}/src")
  file(WRITE "${_dir}/folders.cmake"
    "set(TL_FOLDERS ta tb tw)\n"
    "set(TL_FOLDER_ta_SOURCE_DIR [==[${_src}/tests/a]==])\nset(TL_FOLDER_ta_BINARY_DIR [==[/bin/a]==])\n"
    "set(TL_FOLDER_tb_SOURCE_DIR [==[${_src}/tests/a/b]==])\nset(TL_FOLDER_tb_BINARY_DIR [==[/bin/a/b]==])\n"
    "set(TL_FOLDER_tw_SOURCE_DIR [==[${_src}/tests/w]==])\nset(TL_FOLDER_tw_BINARY_DIR [==[/bin/w]==])\n"
    "set(TL_FOLDER_ta_TREE_DIR tests/a)\nset(TL_FOLDER_tb_TREE_DIR tests/a/b)\nset(TL_FOLDER_tw_TREE_DIR tests/w)\n"
    "set(TL_FOLDER_tw_ONE_TEST [==[w_in_one]==])\n"
    "set(TL_FOLDER_tw_ONE_TEST_LAUNCHER [==[run-it;-s;two words]==])\n"
    "set(TL_FOLDER_tw_ONE_TEST_TIMEOUT [==[300]==])\n"
    "set(TL_FOLDER_tw_ONE_TEST_ENVIRONMENT [==[A=1;B=2]==])\n")
  _dst_listing("${_dir}/list.json" ${ARGN})
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env "FAKE_GTEST_JSON=${_dir}/list.json"
            "${CMAKE_COMMAND}" -D "TEST_EXECUTABLE=${FAKE}" -D TEST_TARGET=test_bin
            -D "CTEST_FILE=${_dir}/suites.cmake" -D "FOLDERS_FILE=${_dir}/folders.cmake"
            -D "COMPILE_DIR=${WORK}/build" ${_dst_extra} -P "${DISCOVER}"
    RESULT_VARIABLE _rc OUTPUT_VARIABLE _o ERROR_VARIABLE _e)
  set(_out "")
  if(EXISTS "${_dir}/suites.cmake")
    file(READ "${_dir}/suites.cmake" _out)
  endif()
  set(rc "${_rc}" PARENT_SCOPE)
  set(out "${_out}" PARENT_SCOPE)
  # CMake wraps the lines of a message.
  string(REGEX REPLACE "[ \n]+" " " _e "${_o}${_e}")
  set(err "${_e}" PARENT_SCOPE)
endfunction()

# Files as the compiler saw them: through a batch, relative to the folder it ran in, absolute, or
# in another clone of the tree (an object from the compiler cache).
set(_a "tests/a/ta_batches/../../../../src/tests/a/ATest.cpp")
set(_b "../src/tests/a/b/BTest.cpp")
set(_w "${WORK}/src/tests/w/WTest.cpp")
set(_w_elsewhere "/elsewhere/clone/tests/w/WTest2.cpp")

_dst_run(sorted "Alpha|One|${_a}" "Alpha|Two|${_a}" "Beta|One|${_b}" "Stores/Gamma|Run/0|${_b}|\\\"x\\\""
  "Stores/Gamma|Run/1|${_b}|\\\"y\\\"" "Off|DISABLED_Old|${_a}" "Wm|Modal|${_w}" "Wm2|Stack|${_w_elsewhere}")
if(NOT rc EQUAL 0)
  message(SEND_ERROR "the listing of three folders failed: ${err}")
endif()
_dst_expect("${out}" "add_test([==[Alpha]==] [==[${FAKE}]==] [==[--gtest_filter=Alpha.*]==])")
_dst_expect("${out}" "set_tests_properties([==[Alpha]==] PROPERTIES WORKING_DIRECTORY [==[/bin/a]==] ENVIRONMENT QT_QPA_PLATFORM=offscreen LABELS [==[ta;test_bin]==])")
_dst_expect("${out}" "set_tests_properties([==[Beta]==] PROPERTIES WORKING_DIRECTORY [==[/bin/a/b]==] ENVIRONMENT QT_QPA_PLATFORM=offscreen LABELS [==[tb;test_bin]==])")
_dst_expect("${out}" "add_test([==[Stores/Gamma]==] [==[${FAKE}]==] [==[--gtest_filter=Stores/Gamma.*]==])")
_dst_expect_not("${out}" "[==[Off]==]")
_dst_expect_not("${out}" "[==[Wm]==]")
_dst_expect("${out}" "add_test([==[w_in_one]==] [==[run-it]==] [==[-s]==] [==[two words]==] [==[${FAKE}]==] [==[--gtest_filter=Wm.*:Wm2.*]==])")
_dst_expect("${out}" "set_tests_properties([==[w_in_one]==] PROPERTIES TIMEOUT [==[300]==])")
_dst_expect("${out}" "set_tests_properties([==[w_in_one]==] PROPERTIES ENVIRONMENT [==[A=1;B=2]==])")

# Short suites joined: Alpha took 5 s and runs alone; Delta, Eps (not in the file: 1 s) and Zeta
# make 2 s, one test; Eta is left alone at the end; Beta, of another folder, joins none of them.
file(WRITE "${WORK}/costs.txt" "# seconds\nAlpha 5.0\nBeta 0.5\nDelta 0.5\nZeta 0.50\nEta 0.25\n")
set(_dst_extra -D "COSTS_FILE=${WORK}/costs.txt" -D GROUP_SECONDS=2)
_dst_run(grouped "Alpha|One|${_a}" "Delta|One|${_a}" "Beta|One|${_b}" "Eps|One|${_a}" "Zeta|One|${_a}"
  "Eta|One|${_a}")
set(_dst_extra "")
if(NOT rc EQUAL 0)
  message(SEND_ERROR "the grouped listing failed: ${err}")
endif()
_dst_expect("${out}" "add_test([==[Alpha]==] [==[${FAKE}]==] [==[--gtest_filter=Alpha.*]==])")
_dst_expect("${out}" "add_test([==[Delta,Eps,Zeta]==] [==[${FAKE}]==] [==[--gtest_filter=Delta.*:Eps.*:Zeta.*]==])")
_dst_expect("${out}" "set_tests_properties([==[Delta,Eps,Zeta]==] PROPERTIES WORKING_DIRECTORY [==[/bin/a]==] ENVIRONMENT QT_QPA_PLATFORM=offscreen LABELS [==[ta;test_bin]==] COST 2.000)")
_dst_expect("${out}" "add_test([==[Eta]==] [==[${FAKE}]==] [==[--gtest_filter=Eta.*]==])")
_dst_expect("${out}" "set_tests_properties([==[Beta]==] PROPERTIES WORKING_DIRECTORY [==[/bin/a/b]==] ENVIRONMENT QT_QPA_PLATFORM=offscreen LABELS [==[tb;test_bin]==])")
_dst_expect_not("${out}" "Beta,")
_dst_expect_not("${out}" ",Beta")
# Each test holds a processor of the run; the one-test folder's too.
_dst_expect("${out}" "set_tests_properties([==[Alpha]==] PROPERTIES RESOURCE_GROUPS cpus:1)")
_dst_expect("${out}" "set_tests_properties([==[Delta,Eps,Zeta]==] PROPERTIES RESOURCE_GROUPS cpus:1)")

# Suites marked "waits" hold no processor, alone or joined; joined with a suite that works, the
# test holds one.
file(WRITE "${WORK}/costs-waits.txt" "Alpha 5.0 waits\nDelta 0.5 waits\nEps 0.5 waits\nZeta 0.5\nEta 0.25 waits\nBeta 0.5\n")
set(_dst_extra -D "COSTS_FILE=${WORK}/costs-waits.txt" -D GROUP_SECONDS=1)
_dst_run(waits "Alpha|One|${_a}" "Delta|One|${_a}" "Eps|One|${_a}" "Zeta|One|${_a}" "Eta|One|${_a}" "Beta|One|${_b}"
  "Wm|Modal|${_w}")
set(_dst_extra "")
if(NOT rc EQUAL 0)
  message(SEND_ERROR "the listing with waiting suites failed: ${err}")
endif()
_dst_expect("${out}" "add_test([==[Alpha]==] [==[${FAKE}]==] [==[--gtest_filter=Alpha.*]==])")
_dst_expect_not("${out}" "set_tests_properties([==[Alpha]==] PROPERTIES RESOURCE_GROUPS")
_dst_expect("${out}" "add_test([==[Delta,Eps]==] [==[${FAKE}]==] [==[--gtest_filter=Delta.*:Eps.*]==])")
_dst_expect_not("${out}" "set_tests_properties([==[Delta,Eps]==] PROPERTIES RESOURCE_GROUPS")
_dst_expect("${out}" "set_tests_properties([==[Zeta,Eta]==] PROPERTIES RESOURCE_GROUPS cpus:1)")
_dst_expect("${out}" "set_tests_properties([==[Beta]==] PROPERTIES RESOURCE_GROUPS cpus:1)")
_dst_expect("${out}" "set_tests_properties([==[w_in_one]==] PROPERTIES RESOURCE_GROUPS cpus:1)")
# Without a file of costs every test holds a processor.
_dst_run(nocosts "Alpha|One|${_a}")
_dst_expect("${out}" "set_tests_properties([==[Alpha]==] PROPERTIES RESOURCE_GROUPS cpus:1)")

_dst_run(clash "Alpha|One|${_a}" "Alpha|Two|${_b}")
if(rc EQUAL 0 OR NOT err MATCHES "suite Alpha has tests in two folders")
  message(SEND_ERROR "a suite in two folders was not stopped (${rc}): ${err}")
endif()

_dst_run(outside "Alpha|One|${WORK}/src/tests/c/CTest.cpp")
if(rc EQUAL 0 OR NOT err MATCHES "Alpha.One is in .*/src/tests/c/CTest.cpp, in none of the binary's test folders")
  message(SEND_ERROR "a test outside the folders was not stopped (${rc}): ${err}")
endif()

file(REMOVE_RECURSE "${WORK}")
