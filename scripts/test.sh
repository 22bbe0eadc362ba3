#!/usr/bin/env bash
# Installs what is missing, builds Cuelark with its tests and runs every test:
#  0. the layer check of src/'s includes (scripts/check-layers.sh),
#  1. the whole suite (ctest),
#  2. the suites tests/CMakeLists.txt names again under AddressSanitizer with
#     UBSan, and under ThreadSanitizer,
#  3. the fuzz targets for a bounded time each, from their seed corpora
#     (beside the sanitizer runs).
# Every stage must be there and must find tests: a stage that is missing, a
# test run that finds nothing, or a skipped test that tests/allowed-skips.txt
# does not list is a failure, never a silent pass.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
jobs=$(nproc)

for stage in scripts/check-layers.sh scripts/ctest-checked.sh scripts/test-sanitized.sh scripts/fuzz.sh; do
  if [ ! -x "$stage" ]; then
    echo "error: $stage is missing or not executable" >&2
    exit 1
  fi
done

echo "== layers"
# An include that goes up a layer fails before anything is built.
scripts/check-layers.sh

echo "== build and run the test suite"
# The options are given every time: build/ may have been configured by
# scripts/run.sh (program only), and the tests must be built all the same.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCUELARK_TESTS=ON -DCUELARK_BENCH=ON -DCUELARK_SANITIZE=OFF -DCUELARK_FUZZ=OFF >/dev/null
cmake --build build -j "$jobs"

# The suites spend most of their time waiting (on media, pauses, sockets):
# the sanitizer and fuzz builds take the processors they leave idle, at the
# lowest priority so the suites never wait for them, one after the other;
# each stage runs as soon as its build is there. The builds' output goes to a
# log shown only when one fails.
work="$(mktemp -d "${TMPDIR:-/tmp}/cuelark-builds.XXXXXX")"
trap 'rm -rf "$work"' EXIT
setsid nice -n 19 bash -c '
  for variant in address thread; do
    scripts/test-sanitized.sh --build "$variant" && touch "$1/$variant" || exit 1
  done
  scripts/fuzz.sh --build && touch "$1/fuzz"' sh "$work" >"$work/log" 2>&1 &
builds=$!
# A run that ends early takes the builds (a process group of their own) along.
trap 'kill -- -"$builds" 2>/dev/null || true; rm -rf "$work"' EXIT
# Waits until the build that touches $work/$1 is done; fails when the
# builds stopped before it.
built() {
  while [ ! -e "$work/$1" ]; do
    if ! kill -0 "$builds" 2>/dev/null && [ ! -e "$work/$1" ]; then
      cat "$work/log"
      echo "error: the $1 build failed" >&2
      return 1
    fi
    sleep 1
  done
}
status=0
scripts/ctest-checked.sh build -j "$jobs" || status=$?

# The fuzz targets run their fixed time (60 s each) as soon as they are
# built, beside the sanitized suites and at the lowest priority: those
# suites mostly wait on media and pauses, and the fuzzers take the time
# they leave. Their report follows the suites'.
(built fuzz && nice -n 19 scripts/fuzz.sh --run) >"$work/fuzz.log" 2>&1 &
fuzzing=$!

echo "== sanitizer runs"
built address && scripts/test-sanitized.sh --run address || status=1
built thread && scripts/test-sanitized.sh --run thread || status=1
echo "== fuzz run"
wait "$fuzzing" || status=1
cat "$work/fuzz.log"
wait "$builds" || status=1
exit "$status"
