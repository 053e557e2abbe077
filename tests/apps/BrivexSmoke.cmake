# Runs the main program with --quit-after-start in a sandbox of its own and checks what it left
# behind: the settings, the recent lists and the trace log.
#
#   cmake -DBRIVEX=<program> -DWORK=<folder> -DMODE=empty|fresh|database|macro|signal|testsetsignal|sanitizedsigint
#         -DPLATFORM=offscreen|xvfb
#         [-DXVFB_RUN=<xvfb-run>] [-DSQLITE3=<sqlite3>] -P BrivexSmoke.cmake

file(REMOVE_RECURSE "${WORK}")
# A fresh account (MODE fresh) has no documents folder yet: the program makes it.
set(_dirs home config tmp machine runtime)
if(NOT MODE STREQUAL "fresh")
  list(APPEND _dirs home/Documents)
endif()
foreach(_dir IN LISTS _dirs)
  file(MAKE_DIRECTORY "${WORK}/${_dir}")
endforeach()
file(CHMOD "${WORK}/runtime" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

set(_userData "${WORK}/home/Documents/Tallomir For Ruvari")
set(_settings "${WORK}/config/Quenterra/Tallomir For Ruvari SQL Edition.ini")
set(_trace "${_userData}/TallomirLog.txt")

# The trace log is on from the first run.
file(WRITE "${_settings}" "[settings]\nlogging=1\n")

set(_env
  "HOME=${WORK}/home" "XDG_CONFIG_HOME=${WORK}/config" "XDG_DATA_HOME=${WORK}/home/.local/share"
  "XDG_CACHE_HOME=${WORK}/home/.cache" "XDG_DOCUMENTS_DIR=${WORK}/home/Documents" "XDG_RUNTIME_DIR=${WORK}/runtime"
  "TMPDIR=${WORK}/tmp" "TALLOMIR_MACHINE_DIR=${WORK}/machine"
  "QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox --disable-gpu"
  # The web engine's own code trips these two checks of the address sanitizer.
  "ASAN_OPTIONS=detect_leaks=0:new_delete_type_mismatch=0")
if(PLATFORM STREQUAL "offscreen")
  list(APPEND _env "QT_QPA_PLATFORM=offscreen")
  set(_launcher)
else()
  list(APPEND _env "QT_QPA_PLATFORM=xcb")
  set(_launcher "${XVFB_RUN}" -a)
endif()

function(run_brivex)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env ${_env} ${_launcher} "${BRIVEX}" --quit-after-start ${ARGN}
    RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _out TIMEOUT 150)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "brivex ${ARGN} ended with ${_rc}:\n${_out}")
  endif()
  set(_lastOutput "${_out}" PARENT_SCOPE)
endfunction()

function(expect_in file text)
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "${file} was not written")
  endif()
  file(READ "${file}" _content)
  string(FIND "${_content}" "${text}" _at)
  if(_at LESS 0)
    message(FATAL_ERROR "${file} lacks \"${text}\":\n${_content}")
  endif()
endfunction()

function(count_in file text outVar)
  file(READ "${file}" _content)
  string(REPLACE "${text}" "\n@@@\n" _marked "${_content}")
  string(REGEX MATCHALL "\n@@@\n" _hits "${_marked}")
  list(LENGTH _hits _n)
  set(${outVar} ${_n} PARENT_SCOPE)
endfunction()

if(MODE STREQUAL "empty")
  run_brivex()
  expect_in("${_settings}" "firstrun=0")
  expect_in("${_settings}" "language=EN")
  expect_in("${_trace}" "Program Start: Tallomir For Ruvari/SQL Edition")
  expect_in("${_trace}" "Showing frmMain")
  expect_in("${_trace}" "frmMain_QueryUnload: Done")
  return()
endif()

if(MODE STREQUAL "fresh")
  # The first start copies the sample database from the program folder into the user data folder
  # and opens it, with no message on the way (with --quit-after-start a message box would be a
  # line "<title>: <text>" on the error stream).
  run_brivex()
  if(EXISTS "${WORK}/home/Documents/Tallomir For Ruvari/Tallomir.db")
  else()
    message(FATAL_ERROR "the sample database was not copied into the user data folder:\n${_lastOutput}")
  endif()
  string(FIND "${_lastOutput}" "Tallomir For Ruvari/SQL Edition:" _box)
  if(NOT _box EQUAL -1)
    message(FATAL_ERROR "a message was shown on the first start:\n${_lastOutput}")
  endif()
  expect_in("${_trace}" "Program Start: Tallomir For Ruvari/SQL Edition")
  expect_in("${_trace}" "frmMain: Processing FirstRun")
  expect_in("${_trace}" "OpenDB: ${WORK}/home/Documents/Tallomir For Ruvari/Tallomir.db")
  expect_in("${_trace}" "frmMain_QueryUnload: Done")
  expect_in("${_settings}" "firstrun=0")
  return()
endif()

# A working database with a table, made with the sqlite3 shell.
if(NOT SQLITE3)
  message(FATAL_ERROR "the sqlite3 shell is needed to make the test database")
endif()
set(_db "${WORK}/Audit Data.db")
execute_process(COMMAND "${SQLITE3}" "${_db}"
                "CREATE TABLE Sales (Region TEXT, Amount REAL); INSERT INTO Sales VALUES ('North', 12.5);"
                RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "could not make ${_db}")
endif()

if(MODE STREQUAL "signal")
  # A macro named on the command line that never ends (Do ... Loop) stops on SIGTERM as Cancel
  # stops it; the program ends by itself, its database closed and its tables whole.
  set(_macro "${WORK}/endless.tl")
  file(WRITE "${_macro}"
    "' ----- Tallomir Macro\r\n"
    "tlm.ExecSQL \"CREATE TABLE [Before] ([N] LONG)\"\r\n"
    "Do\r\n"
    "  n = n + 1\r\n"
    "Loop\r\n")
  string(REPLACE " " "%20" _dbArg "${_db}")
  # Started in the background, sent SIGTERM once the macro's first statement has made its table
  # (and half a second more, inside the loop), then given ten seconds to end. Waiting for the table
  # rather than for a fixed time keeps a slow start from meeting the signal before the run.
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env ${_env} sh -c
      "\"$0\" --quit-after-start \"$1\" \"$2\" & pid=$!; t=0; \
       while ! \"$3\" \"$4\" 'SELECT 1 FROM [Before]' >/dev/null 2>&1 && [ $t -lt 600 ]; do sleep 0.1; t=$((t + 1)); done; \
       sleep 0.5; kill -TERM $pid; t=0; \
       while kill -0 $pid 2>/dev/null && [ $t -lt 100 ]; do sleep 0.1; t=$((t + 1)); done; \
       if kill -0 $pid 2>/dev/null; then kill -KILL $pid; echo 'still running 10 s after SIGTERM'; exit 1; fi; \
       wait $pid; rc=$?; echo \"ended in $t tenths of a second with $rc\"; exit $rc"
      "${BRIVEX}" "${_dbArg}" "${_macro}" "${SQLITE3}" "${_db}"
    RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _out TIMEOUT 120)
  # 128 + 15: the exit status of a run that SIGTERM stopped.
  if(NOT _rc EQUAL 143)
    message(FATAL_ERROR "brivex did not stop cleanly on SIGTERM (${_rc}):\n${_out}")
  endif()
  message(STATUS "${_out}")
  expect_in("${_trace}" "Program Exit")
  expect_in("${_trace}" "frmMain_QueryUnload: Done")
  execute_process(COMMAND "${SQLITE3}" "${_db}" "PRAGMA integrity_check; SELECT COUNT(*) FROM Sales; SELECT COUNT(*) FROM [Before];"
                  OUTPUT_VARIABLE _rows RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0 OR NOT _rows STREQUAL "ok\n1\n0\n")
    message(FATAL_ERROR "the database is not whole after the stop (${_rc}): ${_rows}\n${_out}")
  endif()
  return()
endif()

if(MODE STREQUAL "testsetsignal")
  # The stock test sets named on the command line stop on SIGTERM as Cancel stops them: the
  # program says "Operation Cancelled" (on the error stream, unattended), ends by itself, and
  # leaves the tables whole and no work table behind. The sets read a view of 3,000 stored
  # invoices whose amounts, past the first row, come from a recursive query without end: what
  # reads one invoice (the mapping's check of the first row) or counts them ends at once, and a
  # set's statement that reads the amounts runs until the stop ends it, however fast the machine.
  set(_big "${WORK}/Invoices.db")
  execute_process(COMMAND "${SQLITE3}" "${_big}"
    "CREATE TABLE \"Invoice Rows\" (InvoiceNo INTEGER, CustomerID INTEGER, \"Invoice Date\" DATETIME, Amount CURRENCY, Description VARCHAR(100), Paid BIT);
     WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)
     INSERT INTO \"Invoice Rows\" (InvoiceNo, CustomerID, Amount) SELECT 100000 + i * 2 - (i % 1000 = 0), i % 500, (i * 7919) % 10000 FROM n;
     CREATE VIEW Invoices AS SELECT InvoiceNo, CustomerID, \"Invoice Date\",
       CASE WHEN rowid = 1 THEN Amount ELSE (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT max(i) FROM n) END AS Amount,
       Description, Paid FROM \"Invoice Rows\";"
    RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "could not make ${_big}")
  endif()
  # SIGTERM once a set's statement on the invoices has started (the trace names it as it starts),
  # then ten seconds to end. Waiting for the statement rather than for a fixed time keeps a slow
  # start from meeting the signal before the run.
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env ${_env} sh -c
      "\"$0\" --quit-after-start \"$1\" frmTestSets=stock! & pid=$!; t=0; \
       while ! grep -qi 'svExecCmd0(.*FROM \\[Invoices\\]' \"$2\" 2>/dev/null && [ $t -lt 600 ]; do sleep 0.1; t=$((t + 1)); done; \
       kill -TERM $pid; t=0; \
       while kill -0 $pid 2>/dev/null && [ $t -lt 100 ]; do sleep 0.1; t=$((t + 1)); done; \
       if kill -0 $pid 2>/dev/null; then kill -KILL $pid; echo 'still running 10 s after SIGTERM'; exit 1; fi; \
       wait $pid; rc=$?; echo \"ended in $t tenths of a second with $rc\"; exit $rc"
      "${BRIVEX}" "${_big}" "${_trace}"
    RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _out TIMEOUT 180)
  if(NOT _rc EQUAL 143)
    message(FATAL_ERROR "brivex did not stop the test sets cleanly on SIGTERM (${_rc}):\n${_out}")
  endif()
  message(STATUS "${_out}")
  string(FIND "${_out}" "Operation Cancelled" _said)
  string(FIND "${_out}" "2147217842" _numbered)
  if(_said LESS 0 OR NOT _numbered LESS 0)
    message(FATAL_ERROR "the stop was not told as \"Operation Cancelled\":\n${_out}")
  endif()
  expect_in("${_trace}" "frmMain_QueryUnload: Done")
  execute_process(COMMAND "${SQLITE3}" "${_big}"
    "PRAGMA integrity_check; SELECT COUNT(*) FROM \"Invoice Rows\"; SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'svTempT%';"
    OUTPUT_VARIABLE _rows RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0 OR NOT _rows STREQUAL "ok\n3000\n0\n")
    message(FATAL_ERROR "the database is not whole after the stop (${_rc}): ${_rows}\n${_out}")
  endif()
  return()
endif()

if(MODE STREQUAL "macro")
  # A macro named on the command line beside the database runs once the database is open: the
  # old "sv." and "tl." prefixes reach the automation object, and the tables it makes are there
  # afterwards. (Replaying a recorded macro of the reshaping commands joins this when they exist.)
  set(_macro "${WORK}/make.tl")
  file(WRITE "${_macro}"
    "' ----- Tallomir Macro\r\n"
    "tlm.CopyTable \"Sales\", \"Sales Copy\"\r\n"
    "sv.ExecSQL \"CREATE TABLE [Made] ([N] LONG, [Label] TEXT(20))\"\r\n"
    "For i = 1 To 3\r\n"
    "  tl.ExecSQL \"INSERT INTO [Made] VALUES (\" & i & \", #039row \" & i & \"#039)\"\r\n"
    "Next\r\n"
    "If tlm.LastError <> 0 Then tlm.svMsgBox \"the macro failed: \" & tlm.LastErrorMessage\r\n")
  string(REPLACE " " "%20" _dbArg "${_db}")
  run_brivex("${_dbArg}" "${_macro}")
  foreach(_box "Description:" "the macro failed" "cannot run")
    string(FIND "${_lastOutput}" "${_box}" _at)
    if(NOT _at EQUAL -1)
      message(FATAL_ERROR "the macro did not run cleanly:\n${_lastOutput}")
    endif()
  endforeach()
  execute_process(COMMAND "${SQLITE3}" "${_db}"
                  "SELECT COUNT(*) FROM [Sales Copy]; SELECT SUM(N) || ' ' || MAX(Label) FROM Made;"
                  OUTPUT_VARIABLE _rows RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0 OR NOT _rows STREQUAL "1\n6 row 3\n")
    message(FATAL_ERROR "the macro's tables are not as it made them (${_rc}): ${_rows}\n${_lastOutput}")
  endif()
  return()
endif()

# A help file in the user data folder is preferred to the program folder's; its start page is
# the page Main.html in the help folder beside it.
file(WRITE "${_userData}/brivex.chm" "")
file(WRITE "${_userData}/help/Main.html" "<html><body><h1>Start page</h1></body></html>\n")

if(MODE STREQUAL "sanitizedsigint")
  # The sanitized program as a person runs it, without the tests' sanitizer options and outside CI
  # (where a run ends once started): it shows the start page (a web page), is stopped by SIGINT
  # once the page is loaded, and ends without a report of the address or leak sanitizer (the web
  # engine's own faults are the program's defaults to pass over, apps/brivex/SanitizerDefaults.cpp).
  string(REPLACE " " "%20" _dbArg "${_db}")
  list(FILTER _env EXCLUDE REGEX "^ASAN_OPTIONS=")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env --unset=ASAN_OPTIONS --unset=LSAN_OPTIONS --unset=UBSAN_OPTIONS --unset=CI ${_env} sh -c
      "\"$0\" \"$1\" & pid=$!; t=0; \
       while ! grep -q 'DocumentComplete' \"$2\" 2>/dev/null && [ $t -lt 1200 ]; do sleep 0.1; t=$((t + 1)); done; \
       if [ $t -ge 1200 ]; then echo 'the start page did not load'; fi; \
       kill -INT $pid; t=0; \
       while kill -0 $pid 2>/dev/null && [ $t -lt 300 ]; do sleep 0.1; t=$((t + 1)); done; \
       if kill -0 $pid 2>/dev/null; then kill -KILL $pid; echo 'still running 30 s after SIGINT'; exit 1; fi; \
       wait $pid; rc=$?; echo \"ended in $t tenths of a second with $rc\"; exit $rc"
      "${BRIVEX}" "${_dbArg}" "${_trace}"
    RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _out TIMEOUT 240)
  message(STATUS "${_out}")
  foreach(_report "Sanitizer" "the start page did not load" "still running")
    string(FIND "${_out}" "${_report}" _at)
    if(NOT _at EQUAL -1)
      message(FATAL_ERROR "the sanitized program stopped by SIGINT said \"${_report}\" (${_rc}):\n${_out}")
    endif()
  endforeach()
  # 128 + 2: the exit status of a run that SIGINT stopped.
  if(NOT _rc EQUAL 130)
    message(FATAL_ERROR "brivex did not stop cleanly on SIGINT (${_rc}):\n${_out}")
  endif()
  expect_in("${_trace}" "frmMain_QueryUnload: Done")
  return()
endif()

# The blank of the path travels as %20; ":Sales" opens that table's tab.
string(REPLACE " " "%20" _dbArg "${_db}")
run_brivex("${_dbArg}:Sales")
expect_in("${_trace}" "Showing table Main.html")
expect_in("${_trace}" "Opening database ${_db}")
expect_in("${_trace}" "Showing frmMain")
expect_in("${_trace}" "frmMain_QueryUnload: Done")
expect_in("${_settings}" "lastdb=${_db}")
expect_in("${_settings}" "caption1=${_db}")
expect_in("${_settings}" "param1=${_db}")
expect_in("${_settings}" "frmmainwidth=")
# The first start opened the database it was given, not the sample as well: the recent list
# holds only what the user saw.
file(READ "${_settings}" _settingsText)
string(FIND "${_settingsText}" "caption2=" _second)
if(NOT _second EQUAL -1)
  message(FATAL_ERROR "the first start listed a database it never showed:\n${_settingsText}")
endif()

# An empty command line opens the last database again.
run_brivex()
count_in("${_trace}" "Opening database ${_db}" _opened)
if(NOT _opened EQUAL 2)
  message(FATAL_ERROR "the last database was not reopened (opened ${_opened} times)")
endif()
count_in("${_trace}" "Program Start:" _starts)
if(NOT _starts EQUAL 2)
  message(FATAL_ERROR "the trace log was not appended to (${_starts} starts)")
endif()
