#!/usr/bin/env bash
# scripts/fuzz.sh [--build|--run]
#
# Builds the fuzz targets with clang in build-fuzz/ (or FUZZ_BUILD_DIR) and
# runs every one of them (each fuzz/*_fuzz.cpp: the acceptance rules, and the
# receive step through the universal-switch handler) for a bounded time
# (FUZZ_SECONDS, 60 by default), as many at once as there are cores, from a
# scratch copy of its seed corpus in
# fuzz/corpus/<target without _fuzz>/. Fails on any crash, timeout or
# sanitizer report; the crashing input is kept and its path printed.
# --build only builds, --run only runs what is built.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${FUZZ_SECONDS:-60}"

step="${1:-}"
if [ "$step" != --run ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCUELARK_FUZZ=ON -DCUELARK_TESTS=OFF -DCUELARK_BENCH=OFF >/dev/null
  cmake --build "$build" -j "$(nproc)" --target fuzz_targets
fi
[ "$step" = --build ] && exit 0

export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:${ASAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$root/tests/lsan-suppressions.txt:${LSAN_OPTIONS:-}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:${UBSAN_OPTIONS:-}"

# One target a core at a time: each runs its full time, side by side.
run_target() {
  local source="$1" name corpus scratch log
  name="$(basename "$source" .cpp)"
  corpus="$root/fuzz/corpus/${name%_fuzz}"
  scratch="$(mktemp -d "${TMPDIR:-/tmp}/cuelark-$name.XXXXXX")"
  mkdir -p "$scratch/corpus"
  if [ -d "$corpus" ]; then
    cp -R "$corpus"/. "$scratch/corpus/"
  else
    echo "warning: $name has no seed corpus in $corpus"
  fi
  log="$scratch/log"
  if ! "$build/fuzz/$name" -max_total_time="$seconds" -max_len=2000 -timeout=10 \
       -artifact_prefix="$scratch/" "$scratch/corpus" >"$log" 2>&1 ||
     grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|libFuzzer)|runtime error:' "$log"; then
    tail -n 60 "$log"
    echo "FAILED: $name (log and crashing input kept in $scratch)"
    return 1
  fi
  echo "== $name for ${seconds}s: $(grep -E '^Done [0-9]+ runs' "$log" | tail -n 1)"
  rm -rf "$scratch"
}

failed=0
pids=()
for source in "$root"/fuzz/*_fuzz.cpp; do
  while [ "$(jobs -pr | wc -l)" -ge "$(nproc)" ]; do sleep 1; done
  run_target "$source" &
  pids+=($!)
done
for pid in "${pids[@]}"; do
  wait "$pid" || failed=1
done
exit "$failed"
