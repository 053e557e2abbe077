# Helpers shared by every subsystem folder.

set(TL_WARNINGS -Wall -Wextra -Wpedantic -Wno-unused-parameter)

# The batches of TL_UNITY_BUILD and the precompiled headers of TL_PRECOMPILE_HEADERS (both
# options of the top CMakeLists.txt) are set up per target at the end of the top folder.
# A batch includes its sources by a path relative to the batch file: CMake's own unity files use
# absolute paths, which makes every batch miss the compiler cache in a clone in another folder.
# A source stays out of the batches when it has compile definitions or options of its own (an
# absolute folder compiled into one file must not reach its neighbours), includes its own .moc,
# or is marked SKIP_UNITY_BUILD_INCLUSION.
set(TL_PCH_CORE <QString> <QStringList> <QList> <QHash> <QVariant> <QFile> <QDir> <QFileInfo>
  <QDateTime> <QRegularExpression> <QCoreApplication> <QPointer>
  <algorithm> <functional> <map> <memory> <optional> <string> <utility> <vector>)
set(TL_PCH_WIDGETS <QApplication> <QWidget> <QDialog> <QPushButton> <QLabel> <QLineEdit>
  <QCheckBox> <QComboBox> <QGroupBox> <QVBoxLayout> <QHBoxLayout> <QTreeWidget> <QTabBar>
  <QMenu> <QAction> <QHeaderView> <QListWidget>)

# Whether target links lib, directly or through the project's libraries.
function(_tl_links_to target lib out)
  set(_todo ${target})
  set(_seen)
  set(_found FALSE)
  while(_todo)
    list(POP_FRONT _todo _t)
    if(_t STREQUAL lib)
      set(_found TRUE)
      break()
    endif()
    if(NOT TARGET "${_t}" OR _t IN_LIST _seen)
      continue()
    endif()
    list(APPEND _seen ${_t})
    get_target_property(_imported ${_t} IMPORTED)
    set(_deps)
    if(NOT _imported)
      get_target_property(_direct ${_t} LINK_LIBRARIES)
      if(_direct)
        list(APPEND _deps ${_direct})
      endif()
    endif()
    get_target_property(_iface ${_t} INTERFACE_LINK_LIBRARIES)
    if(_iface)
      list(APPEND _deps ${_iface})
    endif()
    foreach(_d IN LISTS _deps)
      if(TARGET "${_d}")
        list(APPEND _todo "${_d}")
      endif()
    endforeach()
  endwhile()
  set(${out} ${_found} PARENT_SCOPE)
endfunction()

# Called at the end of the top folder for every target made by tl_add_library or tl_add_test, so
# that source properties set after the target was made (a definition of one file) are seen.
function(_tl_finish_target target dir bindir)
  get_target_property(_sources ${target} SOURCES)
  # A target none of whose files declares a Qt object (or includes its own .moc) needs no moc
  # step: a fresh build folder spends a few seconds on each such step otherwise.
  set(_needs_moc FALSE)
  foreach(_source IN LISTS _sources)
    if(NOT IS_ABSOLUTE "${_source}")
      set(_source "${dir}/${_source}")
    endif()
    if(_source MATCHES "\\.(cpp|h)$" AND EXISTS "${_source}")
      file(STRINGS "${_source}" _qt REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE|\\.moc[\">]" LIMIT_COUNT 1)
      if(_qt)
        set(_needs_moc TRUE)
        break()
      endif()
    endif()
  endforeach()
  if(NOT _needs_moc)
    set_target_properties(${target} PROPERTIES AUTOMOC OFF)
  endif()
  set(_batchable)
  foreach(_source IN LISTS _sources)
    if(NOT IS_ABSOLUTE "${_source}")
      set(_source "${dir}/${_source}")
    endif()
    if(NOT _source MATCHES "\\.cpp$")
      continue()
    endif()
    set(_alone FALSE)
    foreach(_prop COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FLAGS INCLUDE_DIRECTORIES SKIP_UNITY_BUILD_INCLUSION)
      get_property(_value SOURCE "${_source}" DIRECTORY "${dir}" PROPERTY ${_prop})
      if(_value)
        set(_alone TRUE)
      endif()
    endforeach()
    if(NOT _alone)
      file(STRINGS "${_source}" _moc REGEX "^#include [\"<].*\\.moc[\">]")
      if(_moc)
        set(_alone TRUE)
      endif()
    endif()
    if(NOT _alone)
      list(APPEND _batchable "${_source}")
    endif()
  endforeach()
  list(LENGTH _batchable _count)
  if(TL_UNITY_BUILD AND _count GREATER 1)
    list(SORT _batchable)
    set(_batchdir "${bindir}/${target}_batches")
    set(_index 0)
    set(_in_batch 0)
    set(_content "")
    set(_batches)
    foreach(_source IN LISTS _batchable)
      file(RELATIVE_PATH _rel "${_batchdir}" "${_source}")
      string(APPEND _content "#include \"${_rel}\"\n")
      math(EXPR _in_batch "${_in_batch} + 1")
      if(_in_batch EQUAL TL_UNITY_BATCH_SIZE)
        list(APPEND _batches "${_batchdir}/batch_${_index}.cpp")
        file(CONFIGURE OUTPUT "${_batchdir}/batch_${_index}.cpp" CONTENT "${_content}" @ONLY)
        math(EXPR _index "${_index} + 1")
        set(_in_batch 0)
        set(_content "")
      endif()
    endforeach()
    if(_in_batch GREATER 0)
      list(APPEND _batches "${_batchdir}/batch_${_index}.cpp")
      file(CONFIGURE OUTPUT "${_batchdir}/batch_${_index}.cpp" CONTENT "${_content}" @ONLY)
    endif()
    set_source_files_properties(${_batchable} DIRECTORY "${dir}" PROPERTIES HEADER_FILE_ONLY ON)
    # GCC takes an included .cpp for a header and warns of every fixture in an anonymous
    # namespace that a test derives from; in a batch that is each file's own namespace.
    set_source_files_properties(${_batches} DIRECTORY "${dir}" PROPERTIES SKIP_AUTOGEN ON
      COMPILE_OPTIONS "$<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>")
    target_sources(${target} PRIVATE ${_batches})
  endif()
  if(TL_PRECOMPILE_HEADERS AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(_headers ${TL_PCH_CORE})
    _tl_links_to(${target} Qt6::Widgets _widgets)
    if(_widgets)
      list(APPEND _headers ${TL_PCH_WIDGETS})
    endif()
    _tl_links_to(${target} GTest::gtest _gtest)
    if(_gtest)
      list(APPEND _headers <gtest/gtest.h>)
    endif()
    target_precompile_headers(${target} PRIVATE ${_headers})
  endif()
endfunction()

# Schedules _tl_finish_target for the end of the top folder. A deferred call expands its
# arguments when it runs, so the values are written into it now.
function(_tl_defer_finish target)
  cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL _tl_finish_target [[${target}]] [[${CMAKE_CURRENT_SOURCE_DIR}]] [[${CMAKE_CURRENT_BINARY_DIR}]])")
endfunction()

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
  _tl_defer_finish(${target})
endfunction()

# tl_add_test(<target> [GUI | PROGRAM] [RECURSE] LIBS ... [ONE_TEST <name> ...]): the GoogleTest
# tests of one tests/<subsystem> folder, built from every .cpp there, registered with CTest. GUI
# gives them a widgets test main; PROGRAM one that also wires the program's subsystems first (as
# apps/brivex does), for tests of a main window with everything behind it.
# A plain or GUI folder is a test binary of its own. A PROGRAM folder is an object library named
# <target> (its batches its own, as any target's), and every PROGRAM folder goes into one binary,
# tests/test_program, linked once at the end of the configuration: each such binary linked the
# whole program, and linking it once per folder cost most of CI's build time. The CTest tests are
# the same as a binary of the folder's own would have (see _tl_link_test_binary).
# The GUI folders stay binaries of their own: a process of a binary that holds them all starts
# about half a second of processor time slower under the sanitizers than one of a folder's own,
# which a test run pays once per suite and per child process, more than their links cost.
# ONE_TEST <name> [LAUNCHER <command ...>] [TIMEOUT <s>] [ENVIRONMENT <k=v ...>] runs all the
# folder's suites as one CTest test <name>, started through the launcher (a window manager's
# X server), instead of one offscreen test per suite.
function(tl_add_test target)
  cmake_parse_arguments(ARG "GUI;PROGRAM;RECURSE" "ONE_TEST;TIMEOUT" "LIBS;LAUNCHER;ENVIRONMENT" ${ARGN})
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
  if(ARG_PROGRAM)
    set(_binary test_program)
    set(_binary_dir "${CMAKE_SOURCE_DIR}")
    add_library(${target} OBJECT ${_sources})
  else()
    set(_binary ${target})
    set(_binary_dir "${CMAKE_CURRENT_SOURCE_DIR}")
    add_executable(${target} ${_sources})
  endif()
  target_compile_options(${target} PRIVATE ${TL_WARNINGS})
  target_include_directories(${target} PRIVATE "${CMAKE_SOURCE_DIR}/tests")
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} ${_support} GTest::gtest GTest::gmock)
  _tl_defer_finish(${target})
  set_target_properties(${target} PROPERTIES TL_ONE_TEST "${ARG_ONE_TEST}" TL_ONE_TEST_LAUNCHER "${ARG_LAUNCHER}"
    TL_ONE_TEST_TIMEOUT "${ARG_TIMEOUT}" TL_ONE_TEST_ENVIRONMENT "${ARG_ENVIRONMENT}")
  get_property(_folders GLOBAL PROPERTY TL_TEST_FOLDERS_${_binary})
  if(NOT _folders)
    # The first folder of a binary schedules the binary for the end of the configuration, when
    # every folder has added its sources and libraries.
    cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${_binary_dir}]] CALL _tl_link_test_binary [[${_binary}]] [[${_support}]])")
  endif()
  set_property(GLOBAL APPEND PROPERTY TL_TEST_FOLDERS_${_binary} ${target})
endfunction()

# Makes the binary of a group of test folders (or of one folder, which is the binary itself) and
# its CTest tests; deferred to the end of the folder the binary is made in. A folder's tests keep
# the working directory, label (the folder's target name) and suite names a binary of its own
# gave them.
function(_tl_link_test_binary binary support)
  get_property(_folders GLOBAL PROPERTY TL_TEST_FOLDERS_${binary})
  if(NOT TARGET ${binary})
    file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/tests/${binary}_main.cpp"
      CONTENT "// The tests of this binary are in its folders' object libraries; the main is in ${support}.\n")
    add_executable(${binary} "${CMAKE_BINARY_DIR}/tests/${binary}_main.cpp")
    set_target_properties(${binary} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests" AUTOMOC OFF)
    target_link_libraries(${binary} PRIVATE ${_folders} ${support} GTest::gtest GTest::gmock)
    # What a folder's tests need built beside them (add_dependencies on the folder's target): an
    # object library's own dependencies only order its compiling.
    foreach(_folder IN LISTS _folders)
      get_target_property(_needs ${_folder} MANUALLY_ADDED_DEPENDENCIES)
      if(_needs)
        add_dependencies(${binary} ${_needs})
      endif()
    endforeach()
  endif()
  # The folders, for the script that lists the binary's suites after each link.
  set(_table "# Written by tl_add_test: the test folders of ${binary}.\nset(TL_FOLDERS)\n")
  foreach(_folder IN LISTS _folders)
    get_target_property(_src ${_folder} SOURCE_DIR)
    get_target_property(_bin ${_folder} BINARY_DIR)
    file(RELATIVE_PATH _tree "${CMAKE_SOURCE_DIR}" "${_src}")
    string(APPEND _table "list(APPEND TL_FOLDERS [==[${_folder}]==])\n"
      "set(TL_FOLDER_${_folder}_SOURCE_DIR [==[${_src}]==])\n"
      "set(TL_FOLDER_${_folder}_TREE_DIR [==[${_tree}]==])\n"
      "set(TL_FOLDER_${_folder}_BINARY_DIR [==[${_bin}]==])\n")
    foreach(_prop ONE_TEST ONE_TEST_LAUNCHER ONE_TEST_TIMEOUT ONE_TEST_ENVIRONMENT)
      get_target_property(_value ${_folder} TL_${_prop})
      if(_value)
        string(APPEND _table "set(TL_FOLDER_${_folder}_${_prop} [==[${_value}]==])\n")
      endif()
    endforeach()
  endforeach()
  get_target_property(_bindir ${binary} BINARY_DIR)
  get_target_property(_outdir ${binary} RUNTIME_OUTPUT_DIRECTORY)
  if(_outdir)
    set(_bindir "${_outdir}")
  endif()
  set(_folders_file "${_bindir}/${binary}_folders.cmake")
  file(CONFIGURE OUTPUT "${_folders_file}" CONTENT "${_table}" @ONLY)
  # One CTest test per GoogleTest suite, short suites of a folder joined, listed from the binary
  # each time it is linked (cmake/TallomirDiscoverSuites.cmake says why); ctest -R still selects
  # by suite name. A binary
  # not built yet shows as one failing test that says so. The test mains set the web engine's
  # flags themselves, and the program folder falls back to the build tree's.
  set(_suites_file "${_bindir}/${binary}_suites.cmake")
  set(_include_file "${_bindir}/${binary}_include.cmake")
  add_custom_command(TARGET ${binary} POST_BUILD
    COMMAND "${CMAKE_COMMAND}" -D "TEST_EXECUTABLE=$<TARGET_FILE:${binary}>" -D "TEST_TARGET=${binary}"
            -D "CTEST_FILE=${_suites_file}" -D "FOLDERS_FILE=${_folders_file}"
            -D "COMPILE_DIR=${CMAKE_BINARY_DIR}"
            -D "COSTS_FILE=${CMAKE_SOURCE_DIR}/tests/ctest-costs.txt" -D "GROUP_SECONDS=${TL_TEST_GROUP_SECONDS}"
            -P "${CMAKE_SOURCE_DIR}/cmake/TallomirDiscoverSuites.cmake"
    BYPRODUCTS "${_suites_file}"
    VERBATIM)
  string(CONCAT _include
    "if(EXISTS [==[${_suites_file}]==])\n"
    "  include([==[${_suites_file}]==])\n"
    "else()\n"
    "  add_test([==[${binary}_NOT_BUILT]==] [==[${binary}_NOT_BUILT]==])\n"
    "endif()\n")
  file(CONFIGURE OUTPUT "${_include_file}" CONTENT "${_include}" @ONLY)
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_include_file}")
endfunction()

# tl_add_program_module(<target> DEFINE <macro> SOURCES ... LINKS ...): one of the program's modules
# (shared/ProgramModule.h), a shared library the program loads when it first needs it, so that
# every start goes without the libraries it pulls in. It links Qt alone (LINKS), never one of our
# static libraries; <target>_api is the header both sides include. It is built into <build>/lib,
# beside the build tree's other modules, and the build tree's programs find it by the path
# BuildTree.cpp answers under <macro>; installed programs find it in ../lib/tallomir.
function(tl_add_program_module target)
  cmake_parse_arguments(ARG "" "DEFINE" "SOURCES;LINKS" ${ARGN})
  add_library(${target}_api INTERFACE)
  target_include_directories(${target}_api INTERFACE "${CMAKE_SOURCE_DIR}/src")
  add_library(${target} MODULE ${ARG_SOURCES})
  target_compile_options(${target} PRIVATE ${TL_WARNINGS})
  target_link_libraries(${target} PRIVATE ${target}_api ${ARG_LINKS})
  set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/lib"
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  set_property(SOURCE "${CMAKE_SOURCE_DIR}/src/shared/BuildTree.cpp" DIRECTORY "${CMAKE_SOURCE_DIR}/src/shared"
               APPEND PROPERTY COMPILE_DEFINITIONS "${ARG_DEFINE}=\"$<TARGET_FILE:${target}>\"")
endfunction()
