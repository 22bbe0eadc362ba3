#!/usr/bin/env bash
# Show starts on the X video output, many in a row: from a click in the main
# list and by universal switch, alternating an empty and a non-empty Play
# list, at 1280x1024 and 1024x768. Every start must play and fire its time
# point at second 1. Each run has its own Xvfb and, where allowed, its own
# network (loopback only either way).
#
#   bench/show_starts.sh [build folder] [starts of each kind, default 30]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
starts="${2:-30}"
export TMPDIR="$(mktemp -d)"
export XDG_RUNTIME_DIR="$(mktemp -d)"
chmod 700 "$XDG_RUNTIME_DIR"
trap 'rm -rf "$TMPDIR" "$XDG_RUNTIME_DIR"' EXIT
status=0
for screen in 1280x1024 1024x768; do
  for kind in Click Switch; do
    echo "== $starts starts by $kind at $screen"
    if ! CUELARK_X_SCREEN="$screen" CUELARK_STARTS="$starts" \
        "$here/tests/private-network.sh" "$here/tests/x-display.sh" \
        "$build/tests/player_x_test" --gtest_filter="ShowStartTest.Every${kind}*" \
        | grep -E '^\[ +(OK|FAILED) +\]|Failure|round'; then
      status=1
    fi
  done
done
exit $status
