#!/usr/bin/env bash
# Runs the program's threads under ThreadSanitizer: the calls a waiter may give up on (the ODBC
# log-in, a statement and its cancel), the stop watchdog, the program's end while a log-in is
# still inside the driver (brivex --quit-after-start on a server that stopped answering), the
# workbook saves on their threads (the workbook model's and the export's, abandoned by a Cancel),
# the error stream kept from the workbook library by several threads at once, and the table of
# work files emptied by stops from other threads and from signal handlers. Builds in a folder of
# its own (build-tsan, -DTL_SANITIZE_THREAD=ON; the other build folders are untouched), starts a
# private MariaDB server as scripts/run-tests.sh does, and writes every report of every process
# (the test binaries and the programs they start) to build-tsan/tsan-reports. Fails when a report
# names the program's own code (scripts/tsan-reports.py says which do: for a data race, any of the
# first frames of either access past the frames of system and library headers), or when a test
# fails. Reports inside third-party libraries alone are suppressed in scripts/tsan.supp, each with
# why.
# Everything runs with a session bus of its own (dbus-daemon), as on a desktop: the program's
# windows, run through the window system (Xvfb), talk to it through Qt's D-Bus, whose reports are
# suppressed as those of the other third-party libraries are.
# Before the suites it runs programs with races planted in files of this tree and fails unless
# each is judged the program's own, by the access in the planted function itself: a judgement that
# cannot see them proves nothing. tests/support/tsan/PlantedRace.cpp: on a QString member, a
# std::vector member and an int; tests/support/tsan/PlantedWindowRace.cpp, through the window
# system with the bus connected and the web engine loaded: an int read with the window shown, and
# one read in a navigation callback the web engine calls beneath its own frames (as it calls the
# program's "tl." page commands).
#
#   scripts/tsan.sh          builds and runs
#   scripts/tsan.sh build    only builds
# TSAN_JOBS: build jobs (default 3). TSAN_OUT: the folder of the reports and logs (default
# build-tsan), so that runs in two locales can go side by side on one build. Not part of .ci/run:
# the build is a full one of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build="$root/build-tsan"

export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
export CCACHE_DIR="${CCACHE_DIR:-/var/cache/tallomir-ccache}"
if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTL_SANITIZE_THREAD=ON \
    -DTL_BUILD_BENCH=OFF -DTL_UNITY_BUILD=ON -DTL_LINE_TABLES_ONLY=ON >/dev/null
fi
out="${TSAN_OUT:-$build}"
mkdir -p "$out/logs"
if ! cmake --build "$build" -j "${TSAN_JOBS:-3}" --target tl_tsan_planted_race tl_tsan_planted_window_race test_shared test_data test_excel test_importexport \
      test_program_runs brivex >"$out/logs/build.log" 2>&1; then
  tail -40 "$out/logs/build.log"
  echo "tsan: the ThreadSanitizer build failed" >&2
  exit 1
fi
[ "${1:-}" = build ] && exit 0

reports="$out/tsan-reports"
rm -rf "$reports"
mkdir -p "$reports"
# exitcode=0: a process ends with its own status (which the tests check); reports are judged from
# their files below.
# die_after_fork=0: a test forks a child of a test program whose threads of earlier cases may not
# have ended yet, and the child starts a thread of its own (tests/shared/AbandonableCallTest.cpp);
# the child runs only our code, which the sanitizer then watches as before.
export TSAN_OPTIONS="halt_on_error=0:second_deadlock_stack=1:die_after_fork=0:exitcode=0:suppressions=$root/scripts/tsan.supp:log_path=$reports/report"
export QT_QPA_PLATFORM=offscreen
export QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox --disable-gpu"

cleanups=()
trap 'for c in "${cleanups[@]}"; do eval "$c" >/dev/null 2>&1 || true; done' EXIT

# A session bus of our own; the test programs and the programs they start inherit its address.
if ! command -v dbus-daemon >/dev/null; then
  echo "tsan: dbus-daemon is not installed (scripts/install-deps.sh installs it)" >&2
  exit 1
fi
bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1)
export DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<<"$bus")
bus_pid=$(sed -n 2p <<<"$bus")
cleanups+=("kill $bus_pid")
echo "tsan: a session bus of its own at $DBUS_SESSION_BUS_ADDRESS"

# The judgement first sees the races planted in files of the tree, each counted as ours.
planted="$out/tsan-planted"
rm -rf "$planted"
mkdir -p "$planted"
TSAN_OPTIONS="$TSAN_OPTIONS:log_path=$planted/report" "$build/tests/support/tl_tsan_planted_race" >"$out/logs/planted.log" 2>&1 || true
if ! python3 "$root/scripts/tsan-reports.py" --expect PlantedStringRace,PlantedVectorRace,PlantedCountRace "$planted"/report.*; then
  echo "tsan: the races planted in tests/support/tsan/PlantedRace.cpp were not all counted as the program's own (reports: $planted)" >&2
  exit 1
fi
echo "tsan: the three planted races are each counted as the program's own"
window_planted="$out/tsan-planted-window"
rm -rf "$window_planted"
mkdir -p "$window_planted"
if ! TSAN_OPTIONS="$TSAN_OPTIONS:log_path=$window_planted/report:print_suppressions=1" QT_QPA_PLATFORM=xcb \
     xvfb-run -a -s "-screen 0 1280x800x24" "$build/tests/support/tl_tsan_planted_window_race" >"$out/logs/planted-window.log" 2>&1; then
  tail -20 "$out/logs/planted-window.log"
  echo "tsan: the program with races planted beside the window system, the bus and the web engine did not run to its end" >&2
  exit 1
fi
if ! python3 "$root/scripts/tsan-reports.py" --expect PlantedWindowRace,PlantedEngineCallbackRace "$window_planted"/report.*; then
  echo "tsan: the races planted in tests/support/tsan/PlantedWindowRace.cpp were not all counted as the program's own (reports: $window_planted)" >&2
  exit 1
fi
echo "tsan: the two races planted beside the window system, the bus and the web engine are each counted as the program's own"

if [ -z "${TL_MARIADB_CONNSTR:-}" ]; then
  export TL_MARIADB_DIR="${TL_MARIADB_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/tallomir-mariadb-tsan.XXXXXX")}"
  cleanups+=('bash "$root/scripts/mariadb-test-server.sh" stop')
  if connstr=$(bash "$root/scripts/mariadb-test-server.sh" start); then
    export TL_MARIADB_CONNSTR="$connstr"
  else
    echo "tsan: the MariaDB test server did not start; the tests that need it are skipped" >&2
  fi
fi

# The suites: the calls given up on, the program's end, the work files under stops and the error
# stream kept by several threads (test_shared), the ODBC log-in and the cancel of a statement
# (test_data), the workbook model's save abandoned by a Cancel (test_excel), the workbook export's
# save, whole and abandoned by a Cancel (test_importexport), and whole runs of the program whose
# log-in or statement waits on a server that stopped answering, ended by the bound or by SIGTERM,
# and a Sort stopped by its status window's Cancel pressed through the window system (Xvfb and
# openbox, with the session bus) at each of its steps (test_program_runs).
failed=0
run() {
  local binary=$1 filter=$2
  echo "tsan: $binary --gtest_filter=$filter"
  if ! "$build/tests/$binary" --gtest_filter="$filter" >"$out/logs/$(basename "$binary").log" 2>&1; then
    tail -30 "$out/logs/$(basename "$binary").log"
    echo "tsan: $binary failed (its output: $out/logs/$(basename "$binary").log)" >&2
    failed=1
  fi
}
run shared/test_shared 'AbandonableCall.*:StopWatchdog.*:WholeOrAbsentFiles.*'
# One case is left out (below, in the program runs): what it checks is seconds, which the
# sanitizer's slowdown on a shared machine decides, not an order of threads (the program's end
# within 15 s of a Cancel); the same threads run in its suite's other cases here.
run data/test_data 'OdbcLogin.*:OdbcMariaDbCancel.*:StatementPoll.*'
run excel/test_excel 'AbandonedWorkbookSave.*'
run importexport/test_importexport 'ExportTablesTest.WorkbookSheets*:ExportTablesTest.ACancel*'
run apps/runs/test_program_runs 'ServerThatStopsAnswering.*:ProgramSignals.*:ProgramExitStatus.*:SortStoppedByCancel.*:-ServerThatStopsAnswering.TheStatusWindowsCancelEndsAStatementsWaitOnAServerThatStoppedAnswering'

shopt -s nullglob
ours=0
python3 "$root/scripts/tsan-reports.py" "$reports"/report.* || ours=1
echo "tsan: the reports are in $reports"
[ $ours -eq 0 ] && [ $failed -eq 0 ]
