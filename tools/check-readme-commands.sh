#!/usr/bin/env bash
# Runs the README's two opening commands as a newcomer would: each in a fresh
# clone of this repository's committed state, each alone.
#   tools/check-readme-commands.sh [FOLDER]   (clones go to FOLDER/1, FOLDER/2; default build-readme)
set -euo pipefail
repo=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)
folder=$(realpath -m "${1:-$repo/build-readme}")

# The first fenced block of the README holds the two commands, one a line.
mapfile -t commands < <(awk '/^```/ { if (seen++) exit; next } seen && NF' "$repo/README.md")
if ((${#commands[@]} != 2)); then
  echo "check-readme-commands: the README's first block holds ${#commands[@]} commands, not 2" >&2
  exit 1
fi

rm -rf "$folder"
for i in 1 2; do
  clone=$folder/$i
  git clone -q --no-hardlinks "$repo" "$clone"
  echo "== README command $i, in $clone: ${commands[i - 1]}"
  start=$SECONDS
  (cd "$clone" && bash -euo pipefail -c "${commands[i - 1]}")
  echo "== README command $i passed in $((SECONDS - start)) s"
done
