#!/usr/bin/env bash
# Checks that every tracked C++ source follows .clang-format: lists the files
# that would change and exits non-zero when there is one. Formats nothing.
# Run from anywhere in the repository: tools/check-format.sh
set -euo pipefail
cd "$(git -C "$(dirname "$0")" rev-parse --show-toplevel)"

mapfile -t sources < <(git ls-files -- '*.cpp' '*.h')
if ((${#sources[@]} == 0)); then
  echo "check-format: no C++ sources tracked" >&2
  exit 1
fi

unformatted=()
for source in "${sources[@]}"; do
  if ! clang-format --dry-run -Werror --style=file "$source" >/dev/null 2>&1; then
    unformatted+=("$source")
  fi
done

if ((${#unformatted[@]} != 0)); then
  printf 'not formatted by .clang-format: %s\n' "${unformatted[@]}" >&2
  echo "check-format: ${#unformatted[@]} of ${#sources[@]} files; run clang-format -i on them" >&2
  exit 1
fi
echo "check-format: all ${#sources[@]} C++ sources follow .clang-format"
