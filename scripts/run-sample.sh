#!/usr/bin/env bash
# Sets up everything on a fresh Debian 12 machine, builds the program, makes the sample working
# database and starts the program on it. Extra arguments are passed to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash scripts/install-deps.sh
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
build="$root/build-release"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTL_BUILD_TESTS=OFF -DTL_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target brivex update >/dev/null
sample="$root/build-release/Sample.db"
if [ ! -f "$sample" ]; then
  sqlite3 "$sample.tmp" < data/sample/make-sample.sql && mv "$sample.tmp" "$sample"
fi
# Without a display, run on Qt's offscreen platform (useful over ssh and in containers).
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
fi
exec "$build/apps/brivex/brivex" "$sample" "$@"
