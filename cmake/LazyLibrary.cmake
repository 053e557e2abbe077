# Lazily loaded C libraries: a library the program needs only for some commands (workbooks,
# cabinets, ODBC, dBASE files) is loaded when its first function is called instead of by the
# dynamic loader at every start. Each costs the loader its file, its own dependencies and its
# symbol lookups, a measurable part of a start that uses none of them.
#
# tl_lazy_library(<target> LIBRARY <path of the .so> [SONAME <libfoo.so.N>] [USAGE <imported target>])
# makes <target>, a static library that defines every function the library exports (read from
# its dynamic symbols, cmake/lazy-library.py) as a hidden trampoline through a slot that the
# resolver (src/shared/lazy) fills at the first call. Data symbols are not stubbed: code that
# needs one links the real library, or its link fails. USAGE gives the include directories and
# compile options of the library's own target (a pkg-config or find_package one), not its link.
# The SONAME is read from the library when not given.
# On other machines than x86-64, or with TL_LAZY_LIBS=OFF, <target> links the real library.
set(_tl_lazy_default OFF)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(_tl_lazy_default ON)
endif()
option(TL_LAZY_LIBS "Load the workbook, cabinet, ODBC and dBASE libraries at their first call (x86-64 Linux)" ${_tl_lazy_default})
if(TL_LAZY_LIBS AND NOT _tl_lazy_default)
  message(STATUS "TL_LAZY_LIBS needs x86-64 Linux: the libraries are linked as they are")
  set(TL_LAZY_LIBS OFF CACHE BOOL "" FORCE)
endif()
if(TL_LAZY_LIBS)
  find_program(TL_PYTHON3 python3 HINTS /usr/bin REQUIRED)
  if(NOT CMAKE_NM)
    find_program(CMAKE_NM nm REQUIRED)
  endif()
endif()

function(tl_lazy_library target)
  cmake_parse_arguments(ARG "" "LIBRARY;SONAME;USAGE" "" ${ARGN})
  if(NOT ARG_LIBRARY)
    message(FATAL_ERROR "tl_lazy_library(${target}): LIBRARY is required")
  endif()
  if(NOT TL_LAZY_LIBS)
    add_library(${target} INTERFACE)
    if(ARG_USAGE)
      target_link_libraries(${target} INTERFACE ${ARG_USAGE})
    else()
      target_link_libraries(${target} INTERFACE "${ARG_LIBRARY}")
    endif()
    return()
  endif()
  set(_soname "${ARG_SONAME}")
  if(NOT _soname)
    execute_process(COMMAND "${CMAKE_OBJDUMP}" -p "${ARG_LIBRARY}" OUTPUT_VARIABLE _dump RESULT_VARIABLE _rc)
    string(REGEX MATCH "SONAME +([^\n ]+)" _m "${_dump}")
    set(_soname "${CMAKE_MATCH_1}")
    if(NOT _rc EQUAL 0 OR NOT _soname)
      message(FATAL_ERROR "tl_lazy_library(${target}): no SONAME in ${ARG_LIBRARY}")
    endif()
  endif()
  string(MAKE_C_IDENTIFIER "${target}" _id)
  set(_out "${CMAKE_CURRENT_BINARY_DIR}/${target}_stubs.cpp")
  add_custom_command(OUTPUT "${_out}"
    COMMAND "${TL_PYTHON3}" -S -E "${CMAKE_SOURCE_DIR}/cmake/lazy-library.py" "${CMAKE_NM}" "${ARG_LIBRARY}" "${_soname}" "${_id}" "${_out}"
    DEPENDS "${CMAKE_SOURCE_DIR}/cmake/lazy-library.py" "${ARG_LIBRARY}"
    COMMENT "Stubs of ${_soname}" VERBATIM)
  add_library(${target} STATIC "${_out}")
  set_target_properties(${target} PROPERTIES AUTOMOC OFF UNITY_BUILD OFF)
  target_link_libraries(${target} PUBLIC tl_lazy)
  if(ARG_USAGE)
    get_target_property(_inc ${ARG_USAGE} INTERFACE_INCLUDE_DIRECTORIES)
    if(_inc)
      target_include_directories(${target} SYSTEM INTERFACE ${_inc})
    endif()
    get_target_property(_opt ${ARG_USAGE} INTERFACE_COMPILE_OPTIONS)
    if(_opt)
      target_compile_options(${target} INTERFACE ${_opt})
    endif()
    get_target_property(_def ${ARG_USAGE} INTERFACE_COMPILE_DEFINITIONS)
    if(_def)
      target_compile_definitions(${target} INTERFACE ${_def})
    endif()
  endif()
endfunction()
