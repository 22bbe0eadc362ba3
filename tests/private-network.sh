#!/usr/bin/env bash
# tests/private-network.sh <command> [args...]
#
# Runs a test suite that binds the bus ports inside a network namespace of its
# own that holds only loopback, where this process may make one (root, as in
# CI): nothing it sends can leave the machine, and other programs on this
# machine that hold port 6000 or 15000 cannot get in its way.
#
# Elsewhere it runs the suite as it is (the suites keep everything on
# loopback anyway), says so, and ends a suite that passed with 77, which CTest
# counts as a skip: it did not run the way CI must run it, and scripts/test.sh
# fails on a skip that tests/allowed-skips.txt does not list.
#
# tests/private-network.sh --available: whether it can make one here.
available() {
  [ "$(id -u)" = 0 ] && command -v unshare >/dev/null && command -v ip >/dev/null &&
    unshare -n true 2>/dev/null
}
if [ "${1:-}" = --available ]; then
  available
  exit
fi
if available; then
  exec unshare -n sh -c 'ip link set lo up && exec "$@"' sh "$@"
fi
# Listing the tests is no run.
for arg in "$@"; do
  if [ "$arg" = --gtest_list_tests ]; then exec "$@"; fi
done
"$@"
status=$?
if [ "$status" -eq 0 ]; then
  echo "private-network.sh: ran without a network namespace of its own (needs root and unshare)"
  exit 77
fi
exit "$status"
