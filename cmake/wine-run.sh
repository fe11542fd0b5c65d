#!/bin/sh
# Runs a Windows program under wine: wine-run.sh win32|win64 PROGRAM [ARGS...]
# Uses $WINEPREFIX when set; otherwise a prefix of this user and architecture
# in the temporary folder, made with one `wineboot --init` on first use.
set -eu
arch=$1
shift

case $arch in
  win32) loader=/usr/lib/wine/wine ;;
  win64) loader=/usr/lib/wine/wine64 ;;
  *) echo "wine-run.sh: unknown architecture '$arch'" >&2; exit 2 ;;
esac
[ -x "$loader" ] || loader=$(command -v wine)
server=$(dirname "$loader")/wineserver
[ -x "$server" ] || server=$(command -v wineserver)

export WINEDEBUG=-all
# No prompts for the .NET and HTML runtimes, which no test needs.
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=$arch
export WINEPREFIX="${WINEPREFIX:-${TMPDIR:-/tmp}/mod_siom-wine-$(id -u)-$arch}"
mkdir -p "$WINEPREFIX"

(
  # One caller at a time makes the prefix and starts the server.
  flock 9
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    "$loader" wineboot --init </dev/null >/dev/null 2>&1 9>&-
    "$server" -w 9>&-
  fi
  # A server that outlives each program by a minute, with wine's own service
  # programs started here on their own output: started by the program, they
  # would hold its output open, and CTest waits for that to close. Neither
  # may inherit the lock.
  if "$server" -p60 </dev/null >/dev/null 2>&1 9>&-; then
    "$loader" cmd /c exit </dev/null >/dev/null 2>&1 9>&- || true
  fi
) 9>"$WINEPREFIX.lock"

exec "$loader" "$@"
