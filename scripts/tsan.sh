#!/usr/bin/env bash
# Runs the program's threads under ThreadSanitizer: the calls a waiter may give up on (the ODBC
# log-in, a statement and its cancel), the stop watchdog, and the program's end while a log-in is
# still inside the driver (brivex --quit-after-start on a server that stopped answering). Builds in
# a folder of its own (build-tsan, -DTL_SANITIZE_THREAD=ON; the other build folders are untouched),
# starts a private MariaDB server as scripts/run-tests.sh does, and writes every report of every
# process (the test binaries and the programs they start) to build-tsan/tsan-reports. Fails when a
# report names the program's own code (a frame in src/, apps/ or tests/), or when a test fails.
# Reports inside third-party libraries alone are suppressed in scripts/tsan.supp, each with why.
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
if ! cmake --build "$build" -j "${TSAN_JOBS:-3}" --target test_shared test_data test_program_runs brivex >"$build/logs/build.log" 2>&1; then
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

if [ -z "${TL_MARIADB_CONNSTR:-}" ]; then
  export TL_MARIADB_DIR="${TL_MARIADB_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/tallomir-mariadb-tsan.XXXXXX")}"
  trap 'bash "$root/scripts/mariadb-test-server.sh" stop >/dev/null 2>&1 || true' EXIT
  if connstr=$(bash "$root/scripts/mariadb-test-server.sh" start); then
    export TL_MARIADB_CONNSTR="$connstr"
  else
    echo "tsan: the MariaDB test server did not start; the tests that need it are skipped" >&2
  fi
fi

# The suites: the calls given up on and the program's end (test_shared), the ODBC log-in and the
# cancel of a statement (test_data), and whole runs of the program whose log-in or statement waits
# on a server that stopped answering, ended by the bound or by SIGTERM (test_program_runs).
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
run shared/test_shared 'AbandonableCall.*:StopWatchdog.*'
run data/test_data 'OdbcLogin.*:OdbcMariaDb.*Cancel*:StatementPoll.*'
run apps/runs/test_program_runs 'ServerThatStopsAnswering.*:ProgramSignals.*:ProgramExitStatus.*'

# A report names our code when the access it is about is made by our code: for a data race, the
# first frame of either access that is not the sanitizer's own wrapper (operator new, free, memcpy:
# no source line, in the program itself) is in a source of the tree; for any other report (a lock
# order inversion, a use after free, a call unsafe in a signal handler ...), any of its frames is.
# A race between two accesses made inside Qt (not instrumented: its own locks are invisible), which
# only a frame of ours deeper down the stack leads to, does not count.
ours=0
shopt -s nullglob
for f in "$reports"/report.*; do
  if awk -v root="$root" '
      function ours(line) { return index(line, " " root "/") > 0 }  # a source of the tree or of its build
      /^WARNING: ThreadSanitizer:/ { block = ""; inblock = 1; mine = 0; race = ($0 ~ /data race/); access = 0 }
      inblock { block = block $0 "\n" }
      inblock && /^  [^ #]/ { access = ($0 ~ / of size [0-9]+ /); first = 1 }
      inblock && /^ *#[0-9]+ / {
        if (!race) { if (ours($0)) mine = 1 }
        else if (access && first && !($0 ~ /<null> \((brivex|test_[a-z_]+)\+/)) { first = 0; if (ours($0)) mine = 1 }
      }
      /^SUMMARY: ThreadSanitizer:/ { if (mine) { printf "%s", block; found = 1 } inblock = 0 }
      END { exit found ? 0 : 1 }' "$f"; then
    echo "tsan: the report above, in $f, names the program's own code" >&2
    ours=1
  fi
done
count=$(cat "$reports"/report.* 2>/dev/null | grep -c '^WARNING: ThreadSanitizer:' || true)
echo "tsan: $count report(s) in $reports"
[ $ours -eq 0 ] && [ $failed -eq 0 ]
