#!/usr/bin/env bash
# The bash completion script that `edhost completion bash` writes, sourced in
# a bash of its own and asked, as bash asks it, for the words that complete
# the end of a command line.
#   completion_test.sh SCRIPT
set -uo pipefail
script=$1
files=$(mktemp -d)
trap 'rm -rf "$files"' EXIT
touch "$files/a.csv" "$files/a.txt"
mkdir "$files/ab"

# The sorted completions of the end of a line, the line split into words as
# bash splits it: at blanks, and "=" and ":" made words of their own.
completions() {
  bash --norc --noprofile -c '
    source "$1" || exit 1
    set -f
    COMP_WORDS=()
    for word in $2; do
      while [[ $word =~ ^([^=:]*)([=:])(.*)$ ]]; do
        [[ -n ${BASH_REMATCH[1]} ]] && COMP_WORDS+=("${BASH_REMATCH[1]}")
        COMP_WORDS+=("${BASH_REMATCH[2]}")
        word=${BASH_REMATCH[3]}
      done
      [[ -n $word ]] && COMP_WORDS+=("$word")
    done
    [[ $2 == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) COMP_LINE=$2 COMP_POINT=${#2}
    _edhost 2>/dev/null
    printf "%s\n" "${COMPREPLY[@]}" | sort | xargs
  ' completions "$script" "$1"
}

passed=0 failed=0
expect() {  # line, the completions it must get
  local got
  got=$(completions "$1")
  if [[ $got == "$2" ]]; then
    ((passed++))
  else
    printf 'FAIL "%s"\n  want: %s\n  got:  %s\n' "$1" "$2" "$got"
    ((failed++))
  fi
}

expect "edhost ad" "address"
expect "edhost " "address completion convert identify info map node port read scan serve tags tour write"
expect "edhost map " "coil hreg input ireg"
expect "edhost address last " "coil hreg input ireg"
expect "edhost port " "check default explain open"
expect "edhost map coil --unit " "bit dword qword word"
expect "edhost map coil --unit=d" "dword"
expect "edhost read 400001 --as " "binary float hex signed unsigned"
expect "edhost address parse --b" "--bit"
expect "edhost --module x.w32 info --j" "--json"
expect "edhost completion " "bash zsh"
# serve's faults: the kinds of serve's own list, each with its "=", then nothing for the share.
expect "edhost serve --fault " "crc= exception= late= lost="
expect "edhost serve --fault=l" "late= lost="
expect "edhost serve --fault late=" ""
# File names where a file goes, folders where a folder goes, nothing for a number.
expect "edhost tags check $files/a" "$files/a.csv $files/a.txt $files/ab"
expect "edhost map coil --tags $files/a" "$files/a.csv $files/a.txt $files/ab"
expect "edhost convert old --out $files/a" "$files/ab"
expect "edhost --module=$files/a.t" "$files/a.txt"
expect "edhost address step 400001 " ""
# serve's NODE=TAGS: a file on each side of the "=".
expect "edhost serve $files/a" "$files/a.csv $files/a.txt $files/ab"
expect "edhost serve $files/a.txt=$files/a.c" "$files/a.csv"
expect "edhost serve --header $files/ab=$files/" "$files/a.csv $files/a.txt $files/ab"
expect "edhost map coil --columns " ""

echo "$passed passed, $failed failed"
((failed == 0))
