#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang in a build directory of their own
# (build-fuzz; the sanitized build is untouched) and runs each for a while, all at once, each
# on a working copy of its seed corpus in tests/fuzz/corpus. Prints the executions and the
# coverage each reached; fails when a target found a crash (the input is kept in
# build-fuzz/artifacts and named in the output; copy it into tests/findings with a test).
#
#   scripts/fuzz.sh              every target for 20 seconds (CI runs 10)
#   scripts/fuzz.sh 600          every target for ten minutes
#   scripts/fuzz.sh 600 dialect  only fuzz_dialect
#   scripts/fuzz.sh build        only builds them (CI times the build and the run apart)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${1:-20}
only=${2:-}
build_only=0
[ "$seconds" = build ] && build_only=1

export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
export CCACHE_DIR="${CCACHE_DIR:-/var/cache/tallomir-ccache}"
build="$root/build-fuzz"
# FUZZ_CMAKE_ARGS: further configure options (CI passes its build levers).
# (Configured again when an earlier configure was stopped before it wrote the build files.)
if [ ! -f "$build/build.ninja" ]; then
  read -r -a extra <<<"${FUZZ_CMAKE_ARGS:-}"
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTL_FUZZ=ON \
    -DTL_BUILD_TESTS=OFF -DTL_BUILD_BENCH=OFF "${extra[@]}" >/dev/null
fi
mkdir -p "$build/logs"
if ! cmake --build "$build" -j "${FUZZ_JOBS:-$(nproc)}" --target fuzz_all xlsread >"$build/logs/build.log" 2>&1; then
  tail -40 "$build/logs/build.log"
  echo "fuzz: the fuzz targets do not build" >&2
  exit 1
fi
[ $build_only -eq 1 ] && exit 0

targets=()
for src in tests/fuzz/Fuzz*.cpp; do
  name=$(basename "$src" .cpp)
  name="fuzz_$(echo "${name#Fuzz}" | sed -E 's/([a-z])([A-Z])/\1_\2/g' | tr '[:upper:]' '[:lower:]')"
  if [ ! -x "$build/tests/fuzz/$name" ]; then
    echo "fuzz: $src has no target named $name (the target's name must follow its file's name)" >&2
    failed_names=1
  fi
  [ -n "$only" ] && [ "$name" != "fuzz_$only" ] && continue
  targets+=("$name")
done

mkdir -p "$build/artifacts" "$build/logs"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
export QT_QPA_PLATFORM=offscreen
pids=()
for t in "${targets[@]}"; do
  corpus="$build/corpus/$t"
  mkdir -p "$corpus"
  seeds="tests/fuzz/corpus/$t"
  [ -d "$seeds" ] && cp -n "$seeds"/* "$corpus"/ 2>/dev/null || true
  dict=()
  [ -f "tests/fuzz/$t.dict" ] && dict=(-dict="tests/fuzz/$t.dict")
  # A separate temporary folder per target: the targets write scratch files.
  tmp="$build/tmp/$t"
  mkdir -p "$tmp"
  TMPDIR="$tmp" "$build/tests/fuzz/$t" "$corpus" "${dict[@]}" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=3072 -max_len=8192 -print_final_stats=1 -artifact_prefix="$build/artifacts/$t-" \
    >"$build/logs/$t.log" 2>&1 &
  pids+=($!)
done

failed=${failed_names:-0}
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then status=ok; else status=FAILED; failed=1; fi
  # A target that did not run (or printed nothing) still gets its line.
  execs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$build/logs/$t.log" | awk '{print $2}' | tail -1 || true)
  cov=$(grep -oE '(DONE|pulse|NEW|REDUCE|INITED) +cov: [0-9]+ ft: [0-9]+' "$build/logs/$t.log" | tail -1 | awk '{print $3" (features "$5")"}' || true)
  printf 'fuzz %-27s %-6s execs %-10s coverage %s\n' "$t" "$status" "${execs:-?}" "${cov:-?}"
  if [ "$status" = FAILED ]; then
    grep -E 'ERROR:|SUMMARY:|broken:|Test unit written|No such file' "$build/logs/$t.log" | head -8 | sed 's/^/    /' || true
  fi
done
exit $failed
