#!/usr/bin/env bash
# edhost as a user gets it: installed by `cmake --install` into a prefix, or
# from the Debian package unpacked with dpkg-deb. Either must run the tour
# from another folder, finding its module relative to itself without --module.
#   installed_test.sh install|deb BUILD_DIR SOURCE_DIR LACKING_MODULE
set -uo pipefail
mode=$1 build=$2 source=$3 lacking=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0 failed=0
check() {  # name, then a command that succeeds when the check holds
  local name=$1
  shift
  if "$@"; then
    ((passed++))
  else
    echo "FAIL $mode: $name"
    ((failed++))
  fi
}
same() { [[ $1 == "$2" ]] || { printf 'want: %s\ngot:  %s\n' "$2" "$1"; false; }; }

case $mode in
  install)
    cmake --install "$build" --prefix "$work/root" >"$work/log" || { cat "$work/log"; exit 1; }
    prefix=$work/root
    ;;
  deb)
    (cd "$build" && cpack -G DEB -B "$work/cpack") >"$work/log" 2>&1 || { cat "$work/log"; exit 1; }
    deb=$(echo "$work"/cpack/*.deb)
    dpkg-deb -x "$deb" "$work/root" || exit 1
    prefix=$work/root/usr
    files=$(dpkg-deb -c "$deb" | awk '{print $6}')
    for file in ./usr/bin/edhost ./usr/share/man/man1/edhost.1.gz \
                ./usr/share/bash-completion/completions/edhost ./usr/share/zsh/vendor-completions/_edhost \
                ./usr/share/doc/edhost/copyright ./usr/share/doc/edhost/changelog.gz; do
      check "the package holds $file" grep -qx -- "$file" <<<"$files"
    done
    check "the package's version is the changelog's latest" \
      same "$(dpkg-deb -f "$deb" Version)" "$(dpkg-parsechangelog -l "$source/packaging/changelog" -S Version)"
    # Computed from the libraries edhost links, not typed.
    check "the package depends on libmodbus" grep -q 'libmodbus5 (>=' <<<"$(dpkg-deb -f "$deb" Depends)"
    ;;
  *) echo "usage: $0 install|deb BUILD_DIR SOURCE_DIR LACKING_MODULE" >&2; exit 2 ;;
esac

edhost=$prefix/bin/edhost
module=$(cd "$prefix" && ls lib/*/edhost/MOD_SIOM.w32 lib/edhost/MOD_SIOM.w32 2>/dev/null)
check "the module is installed in a folder of edhost's under lib/" [ -n "$module" ]
loaded="edhost: loaded the module $prefix/$module"
mkdir "$work/elsewhere" "$work/links"

check "the tour from another folder prints what the build's edhost prints" \
  same "$(cd "$work/elsewhere" && "$edhost" tour 2>&1; echo "exit $?")" "$("$build/edhost" tour 2>&1; echo "exit $?")"
check "--verbose names the installed module" \
  same "$(cd "$work/elsewhere" && "$edhost" --verbose info 2>&1 >/dev/null)" "$loaded"
ln -s "$edhost" "$work/links/edhost"
# argv[0] names the link's folder, where no module is: the executable's own path decides.
check "a link to edhost in another folder finds the module" \
  same "$(cd "$work/elsewhere" && "$work/links/edhost" --verbose info 2>&1 >/dev/null)" "$loaded"
# A module beside the executable is taken first, and --module wins over both.
cp "$lacking" "$prefix/bin/MOD_SIOM.w32"
check "a module beside edhost comes first" \
  grep -q "MOD_SIOM.w32 lacks the export" <<<"$("$edhost" info 2>&1; echo "exit $?")"
check "--module wins" same "$("$edhost" --module "$prefix/$module" info >/dev/null 2>&1; echo $?)" 0

echo "$passed passed, $failed failed"
((failed == 0))
