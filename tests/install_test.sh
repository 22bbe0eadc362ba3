#!/usr/bin/env bash
# tests/install_test.sh <build folder>
#
# The installed program folder: cmake --install lays it out, a second install
# (an upgrade) keeps the user's data and replaces the program's own files, the
# desktop files pass their validators, --version and --help print and end,
# and scripts/set-loopback.sh sets a missing address and refuses another one.
set -euo pipefail
build="$1"
source="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/cuelark-install.XXXXXX")"
trap 'rm -rf "$work"' EXIT
prefix="$work/Cuelark"
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
check() { if ! "$@"; then fail "$*"; fi; }

cmake --install "$build" --prefix "$prefix" >"$work/install1.log"
for f in cuelark Database/DB.sqlite Language/English.ini \
         FormsDesignPosition/Logo.jpg share/applications/org.cuelark.Cuelark.desktop \
         share/metainfo/org.cuelark.Cuelark.metainfo.xml share/systemd/user/cuelark.service \
         share/icons/hicolor/scalable/apps/org.cuelark.Cuelark.svg \
         share/icons/hicolor/48x48/apps/org.cuelark.Cuelark.png \
         share/icons/hicolor/256x256/apps/org.cuelark.Cuelark.png; do
  check test -s "$prefix/$f"
done
# The settings files start empty: the program fills in its defaults.
for f in Database/Show.ini Database/System.ini; do
  check test -f "$prefix/$f"
  check test ! -s "$prefix/$f"
done
check test -x "$prefix/cuelark"
check test "$(sqlite3 "$prefix/Database/DB.sqlite" 'select count(*) from Show')" = 0
check test "$(sqlite3 "$prefix/Database/DB.sqlite" "select count(*) from sqlite_master where name='Schedule'")" = 1

# Desktop files: valid, and pointing at this folder's program.
check desktop-file-validate "$prefix/share/applications/org.cuelark.Cuelark.desktop"
check appstreamcli validate --no-net "$prefix/share/metainfo/org.cuelark.Cuelark.metainfo.xml"
check grep -qx "Exec=\"$prefix/cuelark\"" "$prefix/share/applications/org.cuelark.Cuelark.desktop"
check grep -qx "ExecStart=\"$prefix/cuelark\"" "$prefix/share/systemd/user/cuelark.service"
check grep -qx "Type=notify" "$prefix/share/systemd/user/cuelark.service"
check grep -qx "Restart=on-failure" "$prefix/share/systemd/user/cuelark.service"
check grep -qx "WatchdogSec=20" "$prefix/share/systemd/user/cuelark.service"
check grep -qx "Wants=network-online.target" "$prefix/share/systemd/user/cuelark.service"
check grep -qx "After=graphical-session.target network-online.target" "$prefix/share/systemd/user/cuelark.service"

# --version and --help print and end, touching nothing.
check test "$("$prefix/cuelark" --version)" = "cuelark 1.2"
check grep -q "^Usage: cuelark" <("$prefix/cuelark" --help)

# The user works: a show, its settings, a window layout, an old language file.
sqlite3 "$prefix/Database/DB.sqlite" \
  "insert into Show(ShowID,SequenceNo,ActivedUniversalSwitch,UniversalSwitchID) values(7,1,0,0)"
printf '[7]\r\nShowName=Lobby\r\nURL=/media/lobby.webm\r\n' >"$prefix/Database/Show.ini"
printf '[ip]\r\nip=127.0.0.1\r\n[IP]\r\nVOL=35\r\n' >"$prefix/Database/System.ini"
printf 'layout\r\n' >"$prefix/FormsDesignPosition/frmMainCuelark.ini"
echo "old" >"$prefix/Language/English.ini"
cp "$prefix/Database/Show.ini" "$prefix/Database/System.ini" "$work/"

# Upgrade: install again.
cmake --install "$build" --prefix "$prefix" >"$work/install2.log"
check test "$(sqlite3 "$prefix/Database/DB.sqlite" 'select ShowID from Show')" = 7
check cmp -s "$prefix/Database/Show.ini" "$work/Show.ini"
check cmp -s "$prefix/Database/System.ini" "$work/System.ini"
check test "$(cat "$prefix/FormsDesignPosition/frmMainCuelark.ini")" = $'layout\r'
check cmp -s "$prefix/Language/English.ini" "$source/resources/Language/English.ini"
check grep -q "Kept: $prefix/Database/DB.sqlite" "$work/install2.log"

# --loopback: a missing address is set, loopback is kept, another one stops.
ini="$work/System.ini"
printf '[IP]\r\nVOL=35\r\n' >"$ini"
check "$source/scripts/set-loopback.sh" "$build/tools/cuelark-ini" "$ini"
check test "$("$build/tools/cuelark-ini" get "$ini" IP ip)" = 127.0.0.1
check test "$("$build/tools/cuelark-ini" get "$ini" ip VOL)" = 35
check "$source/scripts/set-loopback.sh" "$build/tools/cuelark-ini" "$ini"
printf '[ip]\r\nip=192.0.2.44\r\n' >"$ini"
if "$source/scripts/set-loopback.sh" "$build/tools/cuelark-ini" "$ini" 2>"$work/err"; then
  fail "set-loopback.sh accepted another address"
fi
check grep -q "names the local address 192.0.2.44" "$work/err"
check test "$("$build/tools/cuelark-ini" get "$ini" ip ip)" = 192.0.2.44

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all install checks passed"
