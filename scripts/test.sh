#!/usr/bin/env bash
# Installs what is missing, builds Cuelark with its tests and runs every test:
#  1. the whole suite (ctest),
#  2. the suites tests/CMakeLists.txt names again under AddressSanitizer with
#     UBSan, and under ThreadSanitizer,
#  3. the fuzz targets for a bounded time each, from their seed corpora.
# Every stage must be there and must find tests: a stage that is missing, a
# test run that finds nothing, or a skipped test that tests/allowed-skips.txt
# does not list is a failure, never a silent pass.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
jobs=$(nproc)

for stage in scripts/ctest-checked.sh scripts/test-sanitized.sh scripts/fuzz.sh; do
  if [ ! -x "$stage" ]; then
    echo "error: $stage is missing or not executable" >&2
    exit 1
  fi
done

echo "== build and run the test suite"
# The options are given every time: build/ may have been configured by
# scripts/run.sh (program only), and the tests must be built all the same.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCUELARK_TESTS=ON -DCUELARK_BENCH=ON -DCUELARK_SANITIZE=OFF -DCUELARK_FUZZ=OFF >/dev/null
cmake --build build -j "$jobs"
scripts/ctest-checked.sh build -j "$jobs"

echo "== sanitizer run"
scripts/test-sanitized.sh
echo "== fuzz run"
scripts/fuzz.sh
