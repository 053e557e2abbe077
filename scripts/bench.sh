#!/usr/bin/env bash
# The benchmarks at full size: builds them optimised (build-bench, or TL_BENCH_BUILD) and runs the
# named ones, or all, each printing its ratios beside their bounds (paired rounds, medians).
#
#   scripts/bench.sh                          every benchmark
#   scripts/bench.sh stratify split           bench_stratify and bench_split only
#   scripts/bench.sh --smoke [NAME...]        CI's smoke run instead (small sizes, one round)
#
# Judge a bound on a quiet machine only: a loaded one inflated whole-process ratios by up to
# 1.7x. The load average is printed before each run. A benchmark's own arguments and variables
# (a row count, TL_BENCH_LARGE_ROWS ...) work as before when the program is run by hand:
# build-bench/bench/bench_NAME [ARGS]. The ODBC import reads from a private MariaDB test server
# started for the run, unless TL_MARIADB_CONNSTR names one.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build="${TL_BENCH_BUILD:-$root/build-bench}"
smoke=()
targets=()
for a in "$@"; do
  case "$a" in
    --smoke) smoke=(--smoke) ;;
    -h|--help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) targets+=("bench_${a#bench_}") ;;
  esac
done

export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTL_BUILD_TESTS=OFF -DTL_BUILD_BENCH=ON \
      -DTL_UNITY_BUILD=ON -DTL_LINE_TABLES_ONLY=ON >/dev/null
# With no names: the target that builds every benchmark, and run-benchmarks.sh runs them all.
nice cmake --build "$build" --target "${targets[@]:-benchmarks}" >/dev/null

server=""
case " ${targets[*]:-bench_import_export} " in
  *" bench_import_export "*)
    if [ -z "${TL_MARIADB_CONNSTR:-}" ]; then
      export TL_MARIADB_DIR="$(mktemp -d "${TMPDIR:-/tmp}/tallomir-bench-mariadb.XXXXXX")"
      if connstr=$(bash scripts/mariadb-test-server.sh start); then
        export TL_MARIADB_CONNSTR="$connstr"
        server=yes
        trap 'bash scripts/mariadb-test-server.sh stop >/dev/null 2>&1 || true' EXIT
      else
        echo "bench: the MariaDB test server did not start; the ODBC import is skipped"
      fi
    fi ;;
esac

echo "bench: load average $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores (judge bounds on a quiet machine)"
bash "$build/bench/run-benchmarks.sh" "${smoke[@]}" "${targets[@]}"
