#!/usr/bin/env bash
# scripts/run.sh before it builds anything: --help prints its usage and ends
# with 0; as root it refuses and says how to install the packages and run it;
# a build folder it cannot write is reported with the command that fixes it.
# Runs on a copy of the script in a scratch tree, so the real build/ is never
# touched.
set -uo pipefail
source="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d)"
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
chmod 755 "$work"
mkdir -p "$work/tree/scripts"
cp "$source/scripts/run.sh" "$work/tree/scripts/"
# Would install packages if reached: it must not be.
printf '#!/bin/sh\necho install-deps-ran >&2\nexit 99\n' >"$work/tree/scripts/install-deps.sh"
chmod -R a+rX "$work/tree"
chmod +x "$work/tree/scripts/"*.sh
status=0
fail() { echo "FAIL: $*" >&2; status=1; }

out="$("$work/tree/scripts/run.sh" --help 2>&1)"; rc=$?
[ "$rc" = 0 ] || fail "--help ended with $rc"
grep -q "^Usage: scripts/run.sh" <<<"$out" || fail "--help printed: $out"
grep -q -- "--prefix DIR" <<<"$out" || fail "--help does not list --prefix"
out="$("$work/tree/scripts/run.sh" -h 2>&1)"; rc=$?
[ "$rc" = 0 ] || fail "-h ended with $rc"

out="$("$work/tree/scripts/run.sh" --no-such-option 2>&1)"; rc=$?
[ "$rc" = 2 ] || fail "an unknown option ended with $rc"
grep -q "unknown option: --no-such-option" <<<"$out" || fail "unknown option: $out"

if [ "$(id -u)" -eq 0 ]; then
  out="$(HOME="$work/home" "$work/tree/scripts/run.sh" --no-start 2>&1)"; rc=$?
  [ "$rc" = 1 ] || fail "as root it ended with $rc"
  grep -q "does not run as root" <<<"$out" || fail "as root it said: $out"
  grep -q "sudo scripts/install-deps.sh" <<<"$out" || fail "as root it does not say how to install: $out"
  [ ! -e "$work/tree/build" ] && [ ! -e "$work/home" ] || fail "as root it made folders"
  grep -q install-deps-ran <<<"$out" && fail "as root it installed packages"

  # A build folder left by a run as root, met by another user.
  user=nobody
  mkdir -p "$work/tree/build"
  touch "$work/tree/build/CMakeCache.txt"
  out="$(cd / && setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups \
         env HOME="$work/home-$user" "$work/tree/scripts/run.sh" --no-start 2>&1)"; rc=$?
  want="sudo chown -R $user:$(id -gn "$user") '$work/tree/build'"
else
  user="$(id -un)"
  mkdir -p "$work/tree/build"
  touch "$work/tree/build/CMakeCache.txt"
  chmod a-w "$work/tree/build/CMakeCache.txt"
  out="$(HOME="$work/home" "$work/tree/scripts/run.sh" --no-start 2>&1)"; rc=$?
  want="sudo chown -R $user:$(id -gn) '$work/tree/build'"
fi
[ "$rc" = 1 ] || fail "an unwritable build folder ended with $rc: $out"
grep -q "cannot be written by $user" <<<"$out" || fail "unwritable build folder: $out"
grep -qF "$want" <<<"$out" || fail "no fix given (want: $want): $out"
grep -q install-deps-ran <<<"$out" && fail "it went on to install packages"

[ "$status" = 0 ] && echo "run.sh: --help, root and an unwritable build folder: ok"
exit "$status"
