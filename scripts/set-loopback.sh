#!/usr/bin/env bash
# scripts/set-loopback.sh <cuelark-ini tool> <Database/System.ini>
#
# Makes sure a program folder keeps everything it sends on this machine:
# writes [ip] ip=127.0.0.1 when no local address is set. When the file names
# another address it says so and stops (exit 1) without changing it: whoever
# asked for loopback must never send to the network by surprise, and an
# address someone chose is not overwritten behind their back.
set -euo pipefail
tool="$1"
ini="$2"

current="$("$tool" get "$ini" ip ip)"
case "$current" in
  127.0.0.1)
    echo "$ini names 127.0.0.1: the program sends to loopback only." ;;
  "")
    "$tool" set "$ini" ip ip 127.0.0.1
    echo "Wrote [ip] ip=127.0.0.1 into $ini: the program sends to loopback only." ;;
  *)
    cat >&2 <<MSG
error: $ini names the local address $current, so the program would send to
that network. --loopback does not change an address that is set. To keep
everything on this machine, set [ip] ip=127.0.0.1 in that file (or delete
the line) and run again; to use the network, run without --loopback.
MSG
    exit 1 ;;
esac
