#!/usr/bin/env bash
# scripts/ctest-checked.sh <build folder> [ctest options...]
#
# Runs CTest and fails when it finds no test, when a test fails, or when a
# test was skipped (GTEST_SKIP, or a bus suite that ran without a network of
# its own) unless tests/allowed-skips.txt lists it with a reason: a skip
# passes in CTest's count, and would hide a test that never ran.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
allowed="$root/tests/allowed-skips.txt"
build="$1"
shift

log="$(mktemp "${TMPDIR:-/tmp}/cuelark-ctest.XXXXXX")"
trap 'rm -f "$log"' EXIT
status=0
ctest --test-dir "$build" --output-on-failure --no-tests=error "$@" 2>&1 | tee "$log" ||
  status=$?

# CTest lists the skipped tests at the end as "<number> - <name> (Skipped)".
mapfile -t skipped < <(sed -nE 's/^[[:space:]]*[0-9]+ - (.+) \(Skipped\)$/\1/p' "$log")
patterns=()
while IFS= read -r line; do
  line="${line%%#*}"
  read -r pattern reason <<<"$line" || true
  [ -z "${pattern:-}" ] && continue
  if [ -z "${reason:-}" ]; then
    echo "error: $allowed: $pattern is listed without a reason" >&2
    exit 1
  fi
  patterns+=("$pattern")
done <"$allowed"

unexpected=0
for name in "${skipped[@]}"; do
  listed=0
  for pattern in "${patterns[@]}"; do
    # shellcheck disable=SC2053 # the pattern is meant to match as a glob
    if [[ "$name" == $pattern ]]; then listed=1; fi
  done
  if [ "$listed" -eq 0 ]; then
    echo "error: $name was skipped, and tests/allowed-skips.txt does not allow it" >&2
    unexpected=1
  fi
done
if [ "$status" -ne 0 ]; then exit "$status"; fi
exit "$unexpected"
