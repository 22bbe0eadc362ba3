#!/usr/bin/env bash
# tests/x-display.sh <command> [args...]
#
# Runs a suite on a real X display of its own: a fresh Xvfb whose screen size
# is CUELARK_X_SCREEN (default 1280x1024), so the player draws with the X
# video sink as it does on a lobby PC rather than into the offscreen
# platform's void. The server goes with the suite.
set -euo pipefail
screen="${CUELARK_X_SCREEN:-1280x1024}"
if ! command -v Xvfb >/dev/null; then
  echo "x-display.sh: Xvfb is missing (scripts/install-deps.sh installs xvfb)" >&2
  exit 1
fi
fdfile="$(mktemp)"
trap 'rm -f "$fdfile"' EXIT
# -displayfd picks a free display number and writes it once the server listens.
Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp -noreset 3>"$fdfile" 2>/dev/null &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -f "$fdfile"' EXIT
for _ in $(seq 1 200); do
  [ -s "$fdfile" ] && break
  if ! kill -0 "$server" 2>/dev/null; then
    echo "x-display.sh: Xvfb did not start" >&2
    exit 1
  fi
  sleep 0.05
done
if [ ! -s "$fdfile" ]; then
  echo "x-display.sh: Xvfb gave no display within 10 s" >&2
  exit 1
fi
export DISPLAY=":$(head -n1 "$fdfile")"
export QT_QPA_PLATFORM=xcb
"$@"
