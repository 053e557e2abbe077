# The program starts without Qt WebEngine: the dynamic loader lists every library a start of
# brivex loads (those its libraries need in turn included), and none may be the web engine's,
# whose relocations alone would cost most of a start. The engine comes from the program's own
# module (MODULE), loaded when the first web view is made; it must have been built beside it.
# Run with -DBRIVEX=<program> -DMODULE=<module file>. With -DLIBRARY=<name> (libQt6Network) the
# same holds for another library that only a module of the program loads.
if(NOT LIBRARY)
  set(LIBRARY libQt6WebEngine)
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E env LD_TRACE_LOADED_OBJECTS=1 "${BRIVEX}"
  OUTPUT_VARIABLE loaded ERROR_VARIABLE errors RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT loaded MATCHES "libQt6Widgets")
  message(FATAL_ERROR "the loader did not list the libraries of ${BRIVEX} (exit ${rc}):\n${loaded}${errors}")
endif()
string(REGEX MATCHALL "${LIBRARY}[^ \t\n]*" found "${loaded}")
if(found)
  message(FATAL_ERROR "brivex loads ${LIBRARY} when it starts: ${found}\n${loaded}")
endif()
if(NOT EXISTS "${MODULE}")
  message(FATAL_ERROR "the module ${MODULE} was not built")
endif()
message(STATUS "brivex starts without ${LIBRARY}; its module is ${MODULE}")
