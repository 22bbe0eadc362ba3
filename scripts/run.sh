#!/usr/bin/env bash
# Installs what is missing, builds Cuelark, installs it into its program
# folder and starts it from there.
#   scripts/run.sh                 build, install into ~/Cuelark, start
#   scripts/run.sh --prefix DIR    install into DIR instead (kept for next time
#                                  only if given again)
#   scripts/run.sh --loopback      make sure the program only ever sends to
#                                  this machine: writes [ip] ip=127.0.0.1 into
#                                  Database/System.ini when no address is set,
#                                  and stops when another address is set
#   scripts/run.sh --no-start      build and install, do not start
# Shows and settings live in the program folder, not in build/: removing
# build/ loses nothing, and running this again upgrades the program and keeps
# every show.
set -euo pipefail
cd "$(dirname "$0")/.."

prefix="$HOME/Cuelark"
loopback=0
start=1
while [ $# -gt 0 ]; do
  case "$1" in
    --loopback) loopback=1 ;;
    --no-start) start=0 ;;
    --prefix)
      [ $# -ge 2 ] || { echo "--prefix needs a folder" >&2; exit 2; }
      prefix="$2"; shift ;;
    --prefix=*) prefix="${1#--prefix=}" ;;
    *) echo "unknown option: $1 (see README.md)" >&2; exit 2 ;;
  esac
  shift
done
mkdir -p "$prefix"
prefix="$(cd "$prefix" && pwd)"

scripts/install-deps.sh
# The options are given every time: build/ may have been configured by
# scripts/test.sh with the tests on.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCUELARK_TESTS=OFF -DCUELARK_BENCH=OFF -DCUELARK_SANITIZE=OFF -DCUELARK_FUZZ=OFF >/dev/null
cmake --build build --target cuelark cuelark-mkdb cuelark-ini
installed="$(cmake --install build --prefix "$prefix")"
grep -E 'Created|Kept' <<<"$installed" || true

# The menu entry and its icons, for this user.
data="${XDG_DATA_HOME:-$HOME/.local/share}"
mkdir -p "$data/applications"
ln -sf "$prefix/share/applications/org.cuelark.Cuelark.desktop" "$data/applications/"
for icon in scalable/apps/org.cuelark.Cuelark.svg 48x48/apps/org.cuelark.Cuelark.png \
            256x256/apps/org.cuelark.Cuelark.png; do
  mkdir -p "$data/icons/hicolor/$(dirname "$icon")"
  ln -sf "$prefix/share/icons/hicolor/$icon" "$data/icons/hicolor/$icon"
done

if [ "$loopback" = 1 ]; then
  scripts/set-loopback.sh build/tools/cuelark-ini "$prefix/Database/System.ini"
fi
echo "Cuelark is installed in $prefix (shows and settings in $prefix/Database)."
[ "$start" = 1 ] || exit 0

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display is set: starting Cuelark under xvfb-run (a virtual screen)."
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$prefix/cuelark"
fi
exec "$prefix/cuelark"
