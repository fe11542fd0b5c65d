#!/usr/bin/env bash
# tools/setup.sh --check on a machine that has only some packages: it lists
# exactly the missing ones of the groups asked for, and exits 0 when none is.
set -uo pipefail
setup=$1
fake=$(mktemp -d)
trap 'rm -rf "$fake"' EXIT
# A dpkg-query that knows only the packages in $INSTALLED.
cat >"$fake/dpkg-query" <<'SCRIPT'
#!/bin/sh
for package; do :; done
case " $INSTALLED " in *" $package "*) printf 'install ok installed' ;; *) exit 1 ;; esac
SCRIPT
chmod +x "$fake/dpkg-query"

failures=0
expect() {  # name, expected exit code, expected output, installed packages, setup arguments...
  local name=$1 code=$2 output=$3 installed=$4
  shift 4
  local printed
  printed=$(PATH="$fake:$PATH" INSTALLED="$installed" bash "$setup" "$@" 2>&1)
  local status=$?
  if [[ $status != "$code" || $printed != "$output" ]]; then
    echo "FAIL $name: exit $status (want $code), printed:"
    echo "$printed"
    ((failures++))
  fi
}

build="cmake ninja-build g++ libgtest-dev libgmock-dev googletest binutils"
expect "missing edhost packages" 1 $'libcli11-dev\nlibmodbus-dev\nlibutfcpp-dev\nnlohmann-json3-dev' \
  "$build" --check tour
expect "one left" 1 "libmodbus-dev" "$build libcli11-dev libutfcpp-dev nlohmann-json3-dev" --check tour
expect "nothing missing" 0 "" "$build libcli11-dev libutfcpp-dev nlohmann-json3-dev libmodbus-dev" \
  --check tour
expect "a group alone" 1 "libbenchmark-dev" "" --check bench
# The README's first command installs what the tests of seeing the line run.
expect "test takes the view group" 1 $'chromium\ntmux\ntshark' \
  "$build libcli11-dev libutfcpp-dev nlohmann-json3-dev libmodbus-dev socat mbpoll python3 \
python3-pymodbus python3-serial-asyncio dpkg-dev file groff-base lintian zsh" --check test
expect "unknown group" 2 "setup: unknown group 'nonesuch'" "" --check nonesuch
((failures == 0)) && echo "6 passed, 0 failed"
exit $((failures > 0))
