#!/usr/bin/env bash
# Installs the Debian packages the project needs and this machine lacks.
#   tools/setup.sh [--check] [GROUP...]
# GROUPs (default: all): test, tour, build, edhost, wire, view, package, sanitize,
# bench, windows, format.
# --check lists the missing packages and exits 0 only when there are none.
set -euo pipefail

# One list a need. A fresh machine of ours has the build group already; it
# is listed so that any other Debian machine gets there too.
declare -A groups=(
  # cmake --workflow --preset default: build, unit and integration tests
  [build]="cmake ninja-build g++ libgtest-dev libgmock-dev googletest binutils"
  # edhost: command line, JSON, UTF-8 and the serial link
  [edhost]="libcli11-dev nlohmann-json3-dev libutfcpp-dev libmodbus-dev"
  # the serial-link tests: a pseudo-terminal pair, a Modbus slave, a second master
  [wire]="socat mbpoll python3 python3-pymodbus python3-serial-asyncio"
  # the tests that look at the line as a person would: a trace decoded by
  # tshark, a terminal table read through tmux, a page in headless Chromium
  [view]="tshark tmux chromium"
  # the Debian package and its tests: dpkg-shlibdeps (which needs file), the
  # manual page's check, Debian's own checker, the zsh the completion is tried in
  [package]="dpkg-dev file groff-base lintian zsh"
  # the asan, tsan and fuzz presets and the valgrind run
  [sanitize]="clang libclang-rt-14-dev valgrind"
  # the bench preset
  [bench]="libbenchmark-dev"
  # the win32 and win64 presets, their tests under wine (wine32 is i386), the
  # manual page as text in their zips
  [windows]="g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix wine wine32 wine64 groff-base"
  # the formatting check
  [format]="clang-format"
)
# What each name on the command line stands for.
declare -A aliases=(
  [test]="build edhost wire view package"
  [tour]="build edhost"
  [all]="build edhost wire view package sanitize bench windows format"
)

check=false
names=()
for arg in "$@"; do
  case $arg in
    --check) check=true ;;
    -h|--help) sed -n '2,6p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) names+=("$arg") ;;
  esac
done
((${#names[@]})) || names=(all)

wanted=()
for name in "${names[@]}"; do
  for group in ${aliases[$name]:-$name}; do
    [[ -v groups[$group] ]] || { echo "setup: unknown group '$group'" >&2; exit 2; }
    wanted+=(${groups[$group]})
  done
done

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}
missing=()
for package in $(printf '%s\n' "${wanted[@]}" | sort -u); do
  installed "$package" || missing+=("$package")
done

if $check; then
  ((${#missing[@]})) || exit 0
  printf '%s\n' "${missing[@]}"
  exit 1
fi
((${#missing[@]})) || exit 0

needs_i386=false
[[ " ${missing[*]} " == *" wine32 "* ]] && needs_i386=true
if ((EUID == 0)); then
  sudo=()
elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
  sudo=(sudo)
else
  echo "setup: missing ${missing[*]}; as root, run:" >&2
  $needs_i386 && echo "  dpkg --add-architecture i386 &&" >&2
  echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
  exit 1
fi

echo "setup: installing ${missing[*]}"
if $needs_i386 && ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo[@]}" dpkg --add-architecture i386
fi
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
