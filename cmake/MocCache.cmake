# AUTOMOC's moc (and the compiler's macro listing it asks for once a target) run through
# cmake/moc-cache.py.in, which keeps their outputs beside the compiler cache: a fresh clone with a
# warm compiler cache otherwise spends a third of its build re-running moc, whose outputs the
# compiler cache cannot keep. On when the compiler cache is used; TL_MOC_CACHE=OFF runs moc as it is.
# The wrapper also leaves the compiler's own include folders out of moc's command line (see there).
option(TL_MOC_CACHE "Keep moc's outputs in a cache beside the compiler cache" ON)

function(tl_moc_cache_targets dir wrapper)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t IN LISTS targets)
    get_target_property(automoc "${t}" AUTOMOC)
    if(automoc)
      set_property(TARGET "${t}" PROPERTY AUTOMOC_EXECUTABLE "${wrapper}")
    endif()
  endforeach()
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    tl_moc_cache_targets("${sub}" "${wrapper}")
  endforeach()
endfunction()

# Before the targets are made: the macro listing's command is read in each folder's scope.
macro(tl_moc_cache_begin)
  set(TL_MOC_WRAPPER "")
  if(TL_MOC_CACHE AND CCACHE_PROGRAM)
    # The system's python3 first: a version manager's shim in PATH costs a second a start.
    find_program(TL_PYTHON3 python3 HINTS /usr/bin)
    get_target_property(TL_REAL_MOC Qt6::moc IMPORTED_LOCATION)
    if(NOT TL_REAL_MOC)
      get_target_property(_tl_moc_configs Qt6::moc IMPORTED_CONFIGURATIONS)
      list(GET _tl_moc_configs 0 _tl_moc_config)
      get_target_property(TL_REAL_MOC Qt6::moc IMPORTED_LOCATION_${_tl_moc_config})
    endif()
    if(TL_PYTHON3 AND TL_REAL_MOC)
      set(TL_MOC_WRAPPER "${CMAKE_BINARY_DIR}/tools/moc-cache.py")
      set(TL_MOC_DROPPED_INCLUDES ${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES})
      configure_file("${CMAKE_SOURCE_DIR}/cmake/moc-cache.py.in" "${TL_MOC_WRAPPER}" @ONLY
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
      list(PREPEND CMAKE_CXX_COMPILER_PREDEFINES_COMMAND "${TL_MOC_WRAPPER}" "--predefs")
    else()
      message(STATUS "moc runs without its cache (no python3 or no moc location)")
    endif()
  endif()
endmacro()

# After every target is made.
function(tl_moc_cache_end)
  if(TL_MOC_WRAPPER)
    tl_moc_cache_targets("${CMAKE_SOURCE_DIR}" "${TL_MOC_WRAPPER}")
  endif()
endfunction()
