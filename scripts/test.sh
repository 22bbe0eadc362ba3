#!/usr/bin/env bash
# Installs what is missing, builds Cuelark with its tests and runs every test:
#  1. the whole suite (ctest),
#  2. the bus suites again under AddressSanitizer and UBSan,
#  3. the fuzz targets for a bounded time each, from their seed corpora.
# Every stage must be there and must find tests: a stage that is missing or
# a test run that finds nothing is a failure, never a silent pass.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
jobs=$(nproc)

for stage in scripts/test-sanitized.sh scripts/fuzz.sh; do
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
ctest --test-dir build --output-on-failure --no-tests=error -j "$jobs"

echo "== sanitizer run"
scripts/test-sanitized.sh
echo "== fuzz run"
scripts/fuzz.sh
