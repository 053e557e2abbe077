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
# Before the suites it runs a program with three races planted in a file of this tree
# (tests/support/tsan/PlantedRace.cpp: on a QString member, a std::vector member and an int) and
# fails unless each is judged the program's own: a judgement that cannot see them proves nothing.
#
#   scripts/tsan.sh          builds and runs
#   scripts/tsan.sh build    only builds
# TSAN_JOBS: build jobs (default 3). Not part of .ci/run: the build is a full one of its own.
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
mkdir -p "$build/logs"
if ! cmake --build "$build" -j "${TSAN_JOBS:-3}" --target tl_tsan_planted_race test_shared test_data test_excel test_importexport \
      test_program_runs brivex >"$build/logs/build.log" 2>&1; then
  tail -40 "$build/logs/build.log"
  echo "tsan: the ThreadSanitizer build failed" >&2
  exit 1
fi
[ "${1:-}" = build ] && exit 0

reports="$build/tsan-reports"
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

# The judgement first sees the races planted in a file of the tree, each counted as ours.
planted="$build/tsan-planted"
rm -rf "$planted"
mkdir -p "$planted"
TSAN_OPTIONS="$TSAN_OPTIONS:log_path=$planted/report" "$build/tests/support/tl_tsan_planted_race" >"$build/logs/planted.log" 2>&1 || true
if ! python3 "$root/scripts/tsan-reports.py" --expect PlantedStringRace,PlantedVectorRace,PlantedCountRace "$planted"/report.*; then
  echo "tsan: the races planted in tests/support/tsan/PlantedRace.cpp were not all counted as the program's own (reports: $planted)" >&2
  exit 1
fi
echo "tsan: the three planted races are each counted as the program's own"

if [ -z "${TL_MARIADB_CONNSTR:-}" ]; then
  export TL_MARIADB_DIR="${TL_MARIADB_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/tallomir-mariadb-tsan.XXXXXX")}"
  trap 'bash "$root/scripts/mariadb-test-server.sh" stop >/dev/null 2>&1 || true' EXIT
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
# log-in or statement waits on a server that stopped answering, ended by the bound or by SIGTERM
# (test_program_runs).
failed=0
run() {
  local binary=$1 filter=$2
  echo "tsan: $binary --gtest_filter=$filter"
  if ! "$build/tests/$binary" --gtest_filter="$filter" >"$build/logs/$(basename "$binary").log" 2>&1; then
    tail -30 "$build/logs/$(basename "$binary").log"
    echo "tsan: $binary failed (its output: $build/logs/$(basename "$binary").log)" >&2
    failed=1
  fi
}
run shared/test_shared 'AbandonableCall.*:StopWatchdog.*:WholeOrAbsentFiles.*'
run data/test_data 'OdbcLogin.*:OdbcMariaDbCancel.*:StatementPoll.*'
run excel/test_excel 'AbandonedWorkbookSave.*'
run importexport/test_importexport 'ExportTablesTest.WorkbookSheets*:ExportTablesTest.ACancel*'
run apps/runs/test_program_runs 'ServerThatStopsAnswering.*:ProgramSignals.*:ProgramExitStatus.*'

shopt -s nullglob
ours=0
python3 "$root/scripts/tsan-reports.py" "$reports"/report.* || ours=1
echo "tsan: the reports are in $reports"
[ $ours -eq 0 ] && [ $failed -eq 0 ]
