#!/usr/bin/env bash
# Installs what is missing, builds Cuelark, installs it into its program
# folder and starts it from there. Run it as the user who will use the
# program, not as root (see usage below).
# Shows and settings live in the program folder, not in build/: removing
# build/ loses nothing, and running this again upgrades the program and keeps
# every show.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  cat <<'EOF_USAGE'
Usage: scripts/run.sh [--prefix DIR] [--loopback] [--no-start] [--help]
Installs the packages Cuelark needs (once, through sudo), builds it in build/,
installs it into its program folder and starts it from there.

  --prefix DIR   install into DIR instead of ~/Cuelark (give it every time)
  --loopback     keep everything the program sends on this machine: writes
                 [ip] ip=127.0.0.1 into DIR/Database/System.ini when no
                 address is set there, and stops when another one is set
  --no-start     build and install only
  --help, -h     print this text and exit

Run it as the user who uses the program, not as root. To install the
packages alone: sudo scripts/install-deps.sh
See README.md and docs/INSTALLING.md.
EOF_USAGE
}

prefix="$HOME/Cuelark"
loopback=0
start=1
while [ $# -gt 0 ]; do
  case "$1" in
    --help|-h) usage; exit 0 ;;
    --loopback) loopback=1 ;;
    --no-start) start=0 ;;
    --prefix)
      [ $# -ge 2 ] || { echo "--prefix needs a folder" >&2; exit 2; }
      prefix="$2"; shift ;;
    --prefix=*) prefix="${1#--prefix=}" ;;
    *) echo "unknown option: $1" >&2; usage >&2; exit 2 ;;
  esac
  shift
done

# As root, build/ and the program folder would belong to root, and the user
# could neither rebuild nor keep shows there afterwards.
if [ "$(id -u)" -eq 0 ]; then
  cat >&2 <<'EOF_ROOT'
scripts/run.sh does not run as root: the build folder and the program folder
would then belong to root, and the program would run as root.
Install the packages once as root:
    sudo scripts/install-deps.sh
then run this script as the user who uses the program:
    scripts/run.sh
EOF_ROOT
  exit 1
fi

# A folder left by an earlier run as root (sudo scripts/run.sh) cannot be
# written; CMake would fail on it with a message that does not say why.
me="$(id -un)"
for folder in build "$prefix"; do
  if [ -e "$folder" ]; then
    blocked="$(find "$folder" ! -writable -print -quit 2>/dev/null || true)"
    if [ -n "$blocked" ] || [ ! -w "$folder" ]; then
      where="$(cd "$folder" 2>/dev/null && pwd || echo "$folder")"
      echo "error: $where cannot be written by $me (${blocked:-$folder} belongs to" \
        "$(stat -c %U "${blocked:-$folder}" 2>/dev/null || echo another user))." >&2
      echo "An earlier run as root may have left it. To give it back to $me:" >&2
      echo "    sudo chown -R $me:$(id -gn) '$where'" >&2
      exit 1
    fi
  fi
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
