#!/usr/bin/env bash
# Builds the suites that handle bytes from the network (packet, UDP,
# commands, universal switch and receive thread) with AddressSanitizer and
# UndefinedBehaviorSanitizer in build-asan/ and runs them.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-asan"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCUELARK_SANITIZE=ON -DCUELARK_TESTS=ON -DCUELARK_BENCH=OFF -DCUELARK_FUZZ=OFF >/dev/null
cmake --build "$build" -j 2 --target packet_test udp_test commands_test universal_switch_test

export ASAN_OPTIONS="abort_on_error=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:${UBSAN_OPTIONS:-}"
# The suites of these executables. Each must still exist: a renamed suite
# would otherwise drop out of this run without a sign.
suites=(PacketCrc PacketFraming PacketAccept UdpEndpoint UdpDestination UdpLocalAddress
        UdpSelectLocalAddress CommandsDispatch CommandsList UniversalSwitch ReceiveThread)
for suite in "${suites[@]}"; do
  if ! ctest --test-dir "$build" -N -R "^$suite\\." | grep -qE 'Total Tests: [1-9]'; then
    echo "error: no test of suite $suite in $build" >&2
    exit 1
  fi
done
pattern="^($(IFS='|'; echo "${suites[*]}"))\\."
ctest --test-dir "$build" --output-on-failure --no-tests=error -R "$pattern"
