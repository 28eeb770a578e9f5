#!/usr/bin/env bash
# What `cmake --install` puts down, checked as the packages ship it: every file in its place,
# the menu entry valid and pointing at an installed program and icon, the unit accepted by
# systemd, its switches all taken from the defaults file, the man pages rendering without
# warnings and naming every switch the programs know, the maintainer scripts parseable.
set -euo pipefail

build=$1
source=$2
# The paths the build was configured with: the packages use /usr and /etc.
prefix=$3
sysconfdir=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

DESTDIR=$root cmake --install "$build" >"$work/install.log"

for file in bin/vantreld bin/vantrel bin/vantrel-convert lib/systemd/system/vantreld.service lib/tmpfiles.d/vantreld.conf \
            share/applications/vantrel.desktop \
            share/icons/hicolor/16x16/apps/vantrel.png share/icons/hicolor/32x32/apps/vantrel.png \
            share/man/man1/vantrel.1.gz share/man/man1/vantreld.1.gz share/man/man1/vantrel-convert.1.gz \
            share/doc/vantrel/copyright share/doc/vantreld/changelog.Debian.gz; do
  [ -f "$root$prefix/$file" ] || fail "not installed: $prefix/$file"
done
defaults=$sysconfdir/default/vantreld
[ -f "$root$defaults" ] || fail "not installed: $defaults"

# The menu entry.
desktop=$root$prefix/share/applications/vantrel.desktop
# Hints count too: one says, for instance, that the entry would land in no menu section.
if ! desktop-file-validate "$desktop" >"$work/desktop.log" 2>&1 || [ -s "$work/desktop.log" ]; then
  fail "desktop-file-validate: $(cat "$work/desktop.log")"
fi
exec_program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
[ -x "$root$prefix/bin/$exec_program" ] || fail "Exec= names '$exec_program', which is not installed in $prefix/bin"
icon=$(sed -n 's/^Icon=//p' "$desktop")
for size in 16 32; do
  picture=$root$prefix/share/icons/hicolor/${size}x${size}/apps/$icon.png
  if ! file "$picture" | grep -q "PNG image data, $size x $size"; then
    fail "Icon=$icon has no ${size}x${size} PNG: $(file -b "$picture")"
  fi
done

# The unit. systemd-analyze also checks that ExecStart's program exists, inside the root; the
# targets the unit is ordered against come from this machine's systemd. It reports unknown
# keys and bad values as warnings only, so any output fails.
unit=$root$prefix/lib/systemd/system/vantreld.service
if command -v systemd-analyze >/dev/null; then
  mkdir -p "$root/usr/lib/systemd/system"
  cp -rn /usr/lib/systemd/system/. "$root/usr/lib/systemd/system/"
  if ! systemd-analyze verify --man=no --root="$root" "$prefix/lib/systemd/system/vantreld.service" >"$work/verify.log" 2>&1; then
    fail "systemd-analyze verify rejects vantreld.service: $(cat "$work/verify.log")"
  elif [ -s "$work/verify.log" ]; then
    fail "systemd-analyze verify warns about vantreld.service: $(cat "$work/verify.log")"
  fi
else
  echo "systemd-analyze is not installed: the unit is not verified"
fi
exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
used=$(grep -o '\${\?VANTRELD_[A-Z_]*' <<<"$exec_start" | tr -d '${' | sort -u)
defined=$(sed -n 's/^\(VANTRELD_[A-Z_]*\)=.*/\1/p' "$root$defaults" | sort -u)
[ "$used" = "$defined" ] || fail "ExecStart uses '$(echo $used)', the defaults file sets '$(echo $defined)'"
# Restarts, stop and limits: a temporary failure (75) is retried at a fixed pace within a start
# limit, a configuration error (2) is not; at a stop the main process ends its jobs and
# converters within its grace of 30 s before the rest of the group is killed.
setting() { sed -n "s/^$1=//p" "$unit"; }
[ "$(setting Restart)" = on-failure ] || fail "Restart= is '$(setting Restart)', not on-failure"
[[ "$(setting RestartSec)" =~ ^[0-9]+$ ]] ||
  fail "RestartSec= is '$(setting RestartSec)', not a fixed number of seconds"
for key in StartLimitIntervalSec StartLimitBurst; do
  [ -n "$(setting $key)" ] || fail "the unit sets no $key="
done
prevented=" $(setting RestartPreventExitStatus | tr '\n' ' ') "
[[ "$prevented" == *" 2 "* ]] || fail "exit status 2 is restarted"
[[ "$prevented" != *" 75 "* ]] || fail "exit status 75 is not restarted"
[ "$(setting KillMode)" = mixed ] || fail "KillMode= is '$(setting KillMode)', not mixed"
stop_timeout=$(setting TimeoutStopSec)
[[ "$stop_timeout" =~ ^[0-9]+$ ]] && [ "$stop_timeout" -ge 45 ] ||
  fail "TimeoutStopSec= '$stop_timeout' leaves too little above the converters' grace of 30 s"
[[ "$(setting LimitNOFILE)" =~ ^[0-9]+$ ]] || fail "LimitNOFILE= is '$(setting LimitNOFILE)', not an explicit number"
# The converter's caches in the cache directory, not in the spool; /dev/shm closed.
cache=$(setting CacheDirectory)
[ -n "$cache" ] || fail "the unit has no CacheDirectory="
grep -qx "Environment=XDG_CACHE_HOME=%C/$cache" "$unit" || fail "XDG_CACHE_HOME does not point at the cache directory"
grep -qx "Environment=HOME=%C/$cache" "$unit" || fail "HOME (libcups' .cups) does not point at the cache directory"
grep -q "^After=.*dbus.service" "$unit" || fail "the unit does not stop before the bus"
grep -qx "InaccessiblePaths=/dev/shm" "$unit" || fail "/dev/shm is not closed to the service"
grep -q "/var/cache/$cache" "$source/packaging/debian/vantreld/postrm" || fail "purge leaves /var/cache/$cache behind"

spool=$(sed -n 's/^VANTRELD_SPOOL=//p' "$root$defaults")
grep -qx "ReadWritePaths=$spool" "$unit" || fail "the spool $spool is not the unit's writable path"
grep -q "^d $spool 0700 vantrel vantrel" "$root$prefix/lib/tmpfiles.d/vantreld.conf" ||
  fail "tmpfiles.d does not make $spool 0700 for vantrel"

# The man pages: no warnings from groff, and every switch of the help in both pages.
switches=$("$root$prefix/bin/vantreld" /? | grep -o '^/[A-Za-z?]:\?' | sort -u)
[ -n "$switches" ] || fail "vantreld /? names no switches"
for page in vantrel vantreld; do
  if ! LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root$prefix/share/man/man1/$page.1.gz" \
       >"$work/$page.txt" 2>"$work/$page.warnings" || [ -s "$work/$page.warnings" ]; then
    fail "man -l $page.1: $(cat "$work/$page.warnings")"
  fi
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" FILES EXAMPLES; do
    grep -q "^$section" "$work/$page.txt" || fail "$page.1 has no $section section"
  done
  for switch in $switches; do
    [ "$page" = vantreld ] && [ "$switch" = /V ] && continue
    grep -qF -- "$switch" "$work/$page.txt" || fail "$page.1 does not name $switch"
  done
  grep -q "socket://" "$work/$page.txt" || fail "$page.1 has no CUPS example"
done

if ! LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root$prefix/share/man/man1/vantrel-convert.1.gz" \
     >/dev/null 2>"$work/vantrel-convert.warnings" || [ -s "$work/vantrel-convert.warnings" ]; then
  fail "man -l vantrel-convert.1: $(cat "$work/vantrel-convert.warnings")"
fi

for script in "$source"/packaging/debian/vantreld/*; do
  [ "$(basename "$script")" = conffiles ] && continue
  sh -n "$script" || fail "$(basename "$script") does not parse"
done

if [ "$failures" -ne 0 ]; then
  exit 1
fi
echo "installed files: all checks passed"
