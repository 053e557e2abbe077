#!/usr/bin/env bash
# Runs the test suite of a build folder through CTest.
# A private MariaDB server (scripts/mariadb-test-server.sh) runs for the duration so that the
# tests needing a server run against it; TL_MARIADB_CONNSTR tells them where it is. A server
# that cannot start makes those tests skip, except under CI=true, where they fail.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-build}"
export QT_QPA_PLATFORM=offscreen
export QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox --disable-gpu"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# A server given from outside (TL_MARIADB_CONNSTR already set) is used as it is.
if [ -z "${TL_MARIADB_CONNSTR:-}" ]; then
  export TL_MARIADB_DIR="${TL_MARIADB_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/tallomir-mariadb.XXXXXX")}"
  trap 'bash "$here/mariadb-test-server.sh" stop >/dev/null 2>&1 || true' EXIT
  if connstr=$(bash "$here/mariadb-test-server.sh" start); then
    export TL_MARIADB_CONNSTR="$connstr"
  else
    echo "run-tests: the MariaDB test server did not start; the tests that need it are skipped (they fail under CI=true)" >&2
  fi
fi

# A build that has never run its tests has no record of how long each takes: seeded from the
# tree's, CTest starts the longest first.
costs="$build/Testing/Temporary/CTestCostData.txt"
if [ ! -f "$costs" ] && [ -f "$here/../tests/ctest-costs.txt" ]; then
  mkdir -p "$(dirname "$costs")"
  awk '!/^#/ && NF >= 2 {print $1, 1, $2} END {print "---"}' "$here/../tests/ctest-costs.txt" >"$costs"
fi

# As many tests at once as the machine has processors. The suites tests/ctest-costs.txt marks
# "waits" could run in slots past that count, but the tests made by add_test outside the suites'
# discovery (the program's smoke runs among them, which work as hard as any suite) hold no
# processor yet, and on two cores two more of them at once pushed a stop's watchdog past its bound.
run_ctest() {
  ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 600 "$@"
}

run_ctest

# A decimal-comma session: the suites that write or read numbers (values, data and its readers,
# imports and exports, workbooks, the analyses, the script host and macros, test sets, the mail
# merge's documents) run once more under LANG=LC_ALL=de_DE.UTF-8, where the C library's number
# functions write and read "1,5". TL_LOCALE_PASS=0 leaves it out; TL_LOCALE_PASS=<locale> runs
# it in another locale.
pass_locale="${TL_LOCALE_PASS:-de_DE.UTF-8}"
if [ "$pass_locale" != 0 ]; then
  if ! locale -a 2>/dev/null | tr 'A-Z' 'a-z' | sed 's/utf-8/utf8/' | grep -qx "$(echo "$pass_locale" | tr 'A-Z' 'a-z' | sed 's/utf-8/utf8/')"; then
    echo "run-tests: the locale $pass_locale is not generated (scripts/install-deps.sh makes it)" >&2
    exit 1
  fi
  numbers='^test_(shared|vbscript|data|importexport|excel|excel_ui|analysis_.*|automation.*|testsets|mailmerge|sqltools|columns|columns_ui|audit|print)$'
  # Suites of those binaries that read and write no number as text: a stop watchdog's bounds,
  # cancels and waits on a server, and the kill tests, which find each table after a kill as it
  # was or whole (with its audit row), byte for byte as the same run leaves it; what the commands
  # make of numbers in each locale is the business of the commands' own suites, which run here.
  no_numbers='^(StopWatchdog|OdbcMariaDbCancel|ColumnServerKillTest|Analyses/ResultKillTest|Results/WriterKillTest|Writers/ColumnKillTest|Stores/LineageKillTest)$'
  start=$(date +%s)
  LANG="$pass_locale" LC_ALL="$pass_locale" run_ctest -L "$numbers" -E "$no_numbers"
  echo "run-tests: the $pass_locale pass took $(( $(date +%s) - start )) s"
fi
