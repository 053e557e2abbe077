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
  _tl_defer_finish(${target})
  # One CTest test per GoogleTest suite, listed from the binary each time it is linked
  # (cmake/TallomirDiscoverSuites.cmake says why); ctest -R still selects by suite name. A binary
  # not built yet shows as one failing test that says so. The test mains set the web engine's
  # flags themselves, and the program folder falls back to the build tree's.
  set(_suites_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(_include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${CMAKE_COMMAND}" -D "TEST_EXECUTABLE=$<TARGET_FILE:${target}>" -D "TEST_TARGET=${target}"
            -D "CTEST_FILE=${_suites_file}" -D "TEST_WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}"
            -P "${CMAKE_SOURCE_DIR}/cmake/TallomirDiscoverSuites.cmake"
    BYPRODUCTS "${_suites_file}"
    VERBATIM)
  file(WRITE "${_include_file}"
    "if(EXISTS [==[${_suites_file}]==])\n"
    "  include([==[${_suites_file}]==])\n"
    "else()\n"
    "  add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_include_file}")
endfunction()

