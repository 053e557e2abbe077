#!/usr/bin/env bash
# Sets up everything on a fresh Debian 12 machine, builds the program, makes the sample working
# database and starts the program on it. Extra arguments are passed to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash scripts/install-deps.sh
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
build="$root/build-release"
log="$build/build.log"
mkdir -p "$build"
echo "run-sample: building the program in $build (the first build compiles every file and takes a while; its output goes to $log)..." >&2
if ! { cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTL_BUILD_TESTS=OFF -DTL_BUILD_BENCH=OFF &&
       cmake --build "$build" -j "$(nproc)" --target brivex update programdata; } >"$log" 2>&1; then
  tail -n 40 "$log" >&2
  echo "run-sample: the build failed (the whole output is in $log)" >&2
  exit 1
fi
# A copy of the sample the build made, so that what the user changes in it stays out of the build.
sample="$build/Sample.db"
if [ ! -f "$sample" ]; then
  cp "$build/programdata/Tallomir.db" "$sample.tmp" && mv "$sample.tmp" "$sample"
fi
# Without a display, run on Qt's offscreen platform (useful over ssh and in containers).
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
fi
if [ "${QT_QPA_PLATFORM:-}" = offscreen ] && [ "${CI:-}" != true ] && [[ " $* " != *" --quit-after-start "* ]]; then
  echo "run-sample: no display: the program runs offscreen and shows nothing; Ctrl+C ends it" >&2
fi
echo "run-sample: starting the program on $sample" >&2
exec "$build/apps/brivex/brivex" "$sample" "$@"
