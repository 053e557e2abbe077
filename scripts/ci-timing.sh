#!/usr/bin/env bash
# Times .ci/run as the worst case sees it: a fresh clone in a folder of its own, an empty compiler
# cache of its own, pinned to two cores (so nproc, and with it every -j of the CI scripts, is 2).
# Prints the phase table of .ci/run, the processor time, the compiler cache's hits and misses
# and whether the bound held: 25 minutes for a run with an empty cache, 8 minutes for a run whose
# cache an earlier run (from another clone folder) filled.
#
#   scripts/ci-timing.sh                      HEAD, a new clone and a new empty cache
#   scripts/ci-timing.sh --ref COMMIT         that commit instead of HEAD
#   scripts/ci-timing.sh --cache DIR          that cache folder (a warm run when it holds entries)
#   scripts/ci-timing.sh --dir DIR            clone into DIR (must not exist yet)
#
# TL_CI_CORES chooses the cores (default 0,1). The clone, its build folders and the log stay
# behind for a look; the last lines say where. Exits with the status of .ci/run.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && git rev-parse --show-toplevel)
cores="${TL_CI_CORES:-0,1}"
ref=HEAD
cache=""
dir=""
while [ $# -gt 0 ]; do
  case "$1" in
    --ref) ref="$2"; shift 2 ;;
    --cache) cache="$2"; shift 2 ;;
    --dir) dir="$2"; shift 2 ;;
    -h|--help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "ci-timing: unknown argument $1 (see --help)" >&2; exit 2 ;;
  esac
done

commit=$(git -C "$src" rev-parse --verify "$ref^{commit}")
[ -n "$dir" ] || dir=$(mktemp -d "${TMPDIR:-/tmp}/tallomir-ci-clone.XXXXXX")
if [ -e "$dir" ] && [ -n "$(ls -A "$dir")" ]; then
  echo "ci-timing: $dir is not empty; a timing run needs a fresh clone" >&2
  exit 2
fi
[ -n "$cache" ] || cache=$(mktemp -d "${TMPDIR:-/tmp}/tallomir-ci-ccache.XXXXXX")
mkdir -p "$cache"
bound=1500
kind=cold
if [ -n "$(find "$cache" -name '*R' -type f -print -quit 2>/dev/null)" ]; then
  bound=480
  kind=warm
fi
# Counters from zero, so the figures below are this run's alone.
CCACHE_DIR="$cache" ccache -z >/dev/null

git clone --quiet --no-hardlinks "$src" "$dir"
git -C "$dir" checkout --quiet --detach "$commit"
log="$dir.log"

echo "ci-timing: $kind run of $(git -C "$dir" log -1 --format='%h %s' | cut -c1-70)"
echo "ci-timing: clone $dir, cache $cache, cores $cores ($(taskset -c "$cores" nproc) for -j)"
TIMEFORMAT='%R %U %S'
status=0
times_file=$(mktemp)
{ time (cd "$dir" && env CI=true CCACHE_DIR="$cache" taskset -c "$cores" bash .ci/run >"$log" 2>&1) ; } 2>"$times_file" || status=$?
# The last line holds the times; a run ended by a signal says so on a line before it.
read -r real user sys < <(grep -E '^[0-9.]+ [0-9.]+ [0-9.]+$' "$times_file" | tail -1) || true
real=${real:-0}; user=${user:-0}; sys=${sys:-0}
rm -f "$times_file"

grep '^ci-timing:' "$log" || echo "ci-timing: .ci/run printed no phase table (see $log)"
awk -v r="$real" -v u="$user" -v s="$sys" 'BEGIN {
  printf "ci-timing: wall %.1f min, processor %.1f min (user %.1f, system %.1f)\n", r / 60, (u + s) / 60, u / 60, s / 60 }'
CCACHE_DIR="$cache" ccache --print-stats 2>/dev/null |
  awk '$1 ~ /^(direct_cache_hit|preprocessed_cache_hit|cache_miss)$/ { v[$1] = $2 }
       END { printf "ci-timing: compiler cache: %d hits, %d misses\n", v["direct_cache_hit"] + v["preprocessed_cache_hit"], v["cache_miss"] }'
secs=${real%.*}
if [ $status -ne 0 ]; then verdict="not judged (the run failed)"
elif [ "$secs" -le "$bound" ]; then verdict=held; else verdict=MISSED; fi
echo "ci-timing: bound for a $kind run: $((bound / 60)) min; took $((secs / 60)) min $((secs % 60)) s: $verdict"
[ $status -eq 0 ] || echo "ci-timing: .ci/run FAILED with status $status (see $log)"
echo "ci-timing: log $log"
exit $status
