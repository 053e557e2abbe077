# Replays the recorded strata macros from the command line (brivex <db> <macro>, offscreen, in a
# sandbox of its own, under a German locale) and checks the tables they made with the sqlite3
# shell: the grouped Strata table, and the seeded sample, the same rows on every run.
#
#   cmake -DBRIVEX=<program> -DWORK=<folder> -DSQLITE3=<sqlite3> -DMACROS=<folder> -P StrataReplay.cmake

file(REMOVE_RECURSE "${WORK}")
foreach(_dir home home/Documents config tmp machine runtime)
  file(MAKE_DIRECTORY "${WORK}/${_dir}")
endforeach()
file(CHMOD "${WORK}/runtime" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
set(_env
  "HOME=${WORK}/home" "XDG_CONFIG_HOME=${WORK}/config" "XDG_DATA_HOME=${WORK}/home/.local/share"
  "XDG_CACHE_HOME=${WORK}/home/.cache" "XDG_DOCUMENTS_DIR=${WORK}/home/Documents" "XDG_RUNTIME_DIR=${WORK}/runtime"
  "TMPDIR=${WORK}/tmp" "TALLOMIR_MACHINE_DIR=${WORK}/machine" "TL_OPEN_WORKBOOKS=0"
  "LC_ALL=de_DE.UTF-8" "LANG=de_DE.UTF-8"
  "QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox --disable-gpu"
  "ASAN_OPTIONS=detect_leaks=0:new_delete_type_mismatch=0" "QT_QPA_PLATFORM=offscreen")

function(run_brivex)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env ${_env} "${BRIVEX}" --quit-after-start ${ARGN}
    RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _out TIMEOUT 150)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "brivex ${ARGN} ended with ${_rc}:\n${_out}")
  endif()
  # A message box is a line "<title>: <text>" on the error stream with --quit-after-start.
  foreach(_box "Description:" "Invalid" "must" "cannot")
    string(FIND "${_out}" "${_box}" _at)
    if(NOT _at EQUAL -1)
      message(FATAL_ERROR "brivex ${ARGN} did not run the macro cleanly:\n${_out}")
    endif()
  endforeach()
endfunction()

function(query sql outVar)
  execute_process(COMMAND "${SQLITE3}" "${_db}" "${sql}" OUTPUT_VARIABLE _rows RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "sqlite3 failed on: ${sql}")
  endif()
  set(${outVar} "${_rows}" PARENT_SCOPE)
endfunction()

set(_db "${WORK}/strata.db")
execute_process(COMMAND "${SQLITE3}" "${_db}"
  "CREATE TABLE Sales (Region TEXT(10), V DOUBLE, A DOUBLE);
   INSERT INTO Sales VALUES ('East', -5, 10), ('East', 0, 20), ('west', 50, -30), (NULL, 100, 40),
     ('east', 150, NULL), ('West', 199.99, 60), (NULL, 200, 70), ('East', NULL, 5);"
  RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "could not make ${_db}")
endif()

run_brivex("${_db}" "${MACROS}/stratify.tl")
query("SELECT lower(ifnull(Region, '-')) || ':' || RecordCount || ':' || A FROM SalesStrata WHERE StratumGE = 'Totals' ORDER BY rowid;" _totals)
if(NOT _totals STREQUAL "west:2:30\neast:4:35\n-:2:110\n")
  message(FATAL_ERROR "the replayed Stratify made other groups:\n${_totals}")
endif()
query("SELECT count(*), sum(RecordCount) FROM SalesStrata WHERE Stratum <= 4;" _bands)
if(NOT _bands STREQUAL "12|8\n")
  message(FATAL_ERROR "the replayed Stratify counted other rows: ${_bands}")
endif()

run_brivex("${_db}" "${MACROS}/sample.tl")
run_brivex("${_db}" "${MACROS}/sample.tl")
query("SELECT count(*) FROM SalesSample; SELECT count(*) FROM (SELECT * FROM SalesSample EXCEPT SELECT * FROM [SalesSample(1)]);" _sample)
if(NOT _sample STREQUAL "4\n0\n")
  message(FATAL_ERROR "the replayed samples differ or have the wrong size:\n${_sample}")
endif()
query("SELECT ifnull(V, 'null') FROM SalesSample ORDER BY rowid;" _drawn)
# The rows seed 12345 draws (as the engine test works them out from the published generator).
if(NOT _drawn STREQUAL "-5.0\n150.0\n199.99\n200.0\n")
  message(FATAL_ERROR "the replayed sample drew other rows than the seed gives:\n${_drawn}")
endif()
