#!/usr/bin/env bash
# scripts/test-sanitized.sh [--build|--run] [address|thread]...
#
# Builds and runs the suites that tests/CMakeLists.txt names for each
# sanitizer (both when none is given), each build once and with only those
# suites: AddressSanitizer with UBSan in build-asan/ (bytes from the network,
# the store, commands, editors, player), ThreadSanitizer in build-tsan/ (the
# player's worker, the receive loop, the watchdog pings, the whole program).
# --build only builds, --run only runs what is built (scripts/test.sh builds
# while other stages run). The first report fails its test. The suppression
# files (tests/lsan-suppressions.txt, tests/tsan-suppressions.txt) hold only
# what is proven to lie in the libraries the program uses, each with its
# reason.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs=$(nproc)
build_step=1
run_step=1
case "${1:-}" in
  --build) run_step=0; shift ;;
  --run) build_step=0; shift ;;
esac
variants=("$@")
[ ${#variants[@]} -eq 0 ] && variants=(address thread)

export ASAN_OPTIONS="abort_on_error=1:${ASAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$root/tests/lsan-suppressions.txt:${LSAN_OPTIONS:-}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:${UBSAN_OPTIONS:-}"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/tsan-suppressions.txt:${TSAN_OPTIONS:-}"

for variant in "${variants[@]}"; do
  case "$variant" in
    address) build="$root/build-asan" ;;
    thread) build="$root/build-tsan" ;;
    *) echo "usage: $0 [--build|--run] [address|thread]..." >&2; exit 2 ;;
  esac
  if [ "$build_step" = 1 ]; then
    echo "== $variant sanitizer: build in $build"
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCUELARK_SANITIZE="$variant" \
      -DCUELARK_TESTS=ON -DCUELARK_BENCH=OFF -DCUELARK_FUZZ=OFF >/dev/null
    cmake --build "$build" -j "$jobs" --target sanitizer_suites
  fi
  [ "$run_step" = 1 ] || continue

  echo "== $variant sanitizer: run in $build"
  # Every suite named for this build must still hold tests: a renamed or
  # emptied one would otherwise drop out of this run without a sign.
  mapfile -t suites < <(grep -v '^$' "$build/sanitizer-suites.txt")
  for suite in "${suites[@]}"; do
    if ! ctest --test-dir "$build" -N -L "^$suite\$" | grep -qE 'Total Tests: [1-9]'; then
      echo "error: no test of $suite in $build" >&2
      exit 1
    fi
  done
  "$root/scripts/ctest-checked.sh" "$build" -j "$jobs" -L "^($(IFS='|'; echo "${suites[*]}"))\$"
done
