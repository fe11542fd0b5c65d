#!/usr/bin/env bash
# A node key added to a copy of the source tree. "refused": the build refuses
# it at compile time, naming what to change, until the conversion gives the
# key a value, the summary an entry and the host's buffer the room. "asan":
# with all three done, the settings, conversion, driver, failure and
# integration tests run under AddressSanitizer without a memory error or a
# crash (tests that expect the eleven keys' texts may fail). Exits 77 when
# clang's sanitizers are missing.
set -uo pipefail
mode=$1 source_dir=$2 compiler=${3:-g++}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for part in CMakeLists.txt CMakePresets.json cmake host driver modbus settings convert tools tests \
  fuzz bench; do
  cp -r "$source_dir/$part" "$work/"
done

failures=0
fail() {
  echo "FAIL $*"
  ((failures++))
}

# Replaces text in a file of the copy; the text must be there.
replace() {  # file, text, replacement
  python3 - "$work/$1" "$2" "$3" <<'PY' || fail "edit of $1: \"$2\" not found"
import sys
path, old, new = sys.argv[1:]
text = open(path).read()
if old not in text:
    sys.exit(1)
open(path, "w").write(text.replace(old, new, 1))
PY
}

# Compiles the sources that read the key tables; their messages in $work/messages.
compile_table_users() {
  local sources
  sources=$(cd "$work" && grep -l 'settings/SettingsKeys.h' {driver,modbus,settings,convert}/*.cpp)
  (cd "$work" && printf '%s\n' $sources | xargs -P 4 -I{} "$compiler" -std=c++20 -fsyntax-only \
    -I. -DMOD_SIOM_BUILDING '-DMOD_SIOM_ATTESTATION_KEY="TVBW8S1M"' {}) >"$work/messages" 2>&1
}

expect_refused() {  # what, message...
  local what=$1
  shift
  if compile_table_users; then
    fail "$what: the build accepted it"
    return
  fi
  for message; do
    grep -qF "$message" "$work/messages" || fail "$what: no message \"$message\""
  done
}

replace settings/SettingsKeys.h '{u"DWOdr", 1, 0, oneOf(0, 1)},' \
  '{u"DWOdr", 1, 0, oneOf(0, 1)}, {u"NewKey", 1, 0, oneOf(0, 1)},'
if [[ $mode == refused ]]; then
  expect_refused "a new node key" "give a new key its value here" "give a new node key its entry"
fi
replace convert/OldProject.cpp 'kConvertedDWOdr);' 'kConvertedDWOdr, 0);'
replace settings/NodeSummary.cpp '{u"DWOdr", u"Low word first(L/H)", u"High word first(H/L)"},' \
  '{u"DWOdr", u"Low word first(L/H)", u"High word first(H/L)"}, {u"NewKey", u"OFF", u"ON"},'
if [[ $mode == refused ]]; then
  expect_refused "a new node key with a value and an entry" "ED_CVT_NODE_TEXT_UNITS"
  grep -c 'error:' "$work/messages" | grep -qx 1 || fail "more than the one buffer message:" \
    "$(cat "$work/messages")"
  # 119 units and the new line: CR LF, the key, "=" and one digit.
  replace host/EdTypes.h 'ED_CVT_NODE_TEXT_UNITS = 119;' 'ED_CVT_NODE_TEXT_UNITS = 129;'
  compile_table_users || fail "the buffer raised as the message asks: still refused:" \
    "$(cat "$work/messages")"
  exit $((failures != 0))
fi

[[ $mode == asan ]] || { echo "mode is refused or asan, not $mode"; exit 2; }
if ! command -v clang++ >/dev/null ||
  ! echo 'int main() {}' | clang++ -fsanitize=address,undefined -x c++ - -o "$work/probe" 2>/dev/null
then
  echo "clang++ with AddressSanitizer is missing (tools/setup.sh sanitize)"
  exit 77
fi
((failures == 0)) || exit 1
replace host/EdTypes.h 'ED_CVT_NODE_TEXT_UNITS = 119;' 'ED_CVT_NODE_TEXT_UNITS = 129;'
suites=(settings_tests convert_tests driver_tests failure_tests integration_tests)
(cd "$work" && cmake --preset asan >/dev/null && cmake --build build-asan -j 4 --target "${suites[@]}") \
  >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "the asan build"; exit 1; }

export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1
for suite in "${suites[@]}"; do
  "$work/build-asan/tests/$suite" --gtest_brief=1 >"$work/$suite.log" 2>&1
  status=$?
  if ((status > 1)) || grep -q 'Sanitizer' "$work/$suite.log"; then
    cat "$work/$suite.log"
    fail "$suite: exit $status, a crash or a memory error"
  else
    echo "$suite: exit $status, $(grep -c '^\[  FAILED  \]' "$work/$suite.log") tests failed," \
      "no memory error"
  fi
done
exit $((failures != 0))
