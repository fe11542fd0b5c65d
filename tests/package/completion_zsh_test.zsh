# The zsh completion script that `edhost completion zsh` writes, loaded in a
# zsh of its own with compinit both ways a user's zsh loads it (sourced, and
# from the fpath as the package installs it), then asked for the words that
# complete the end of a line. compadd, _files and compset, which work only
# inside the completion system, are stood in for: they keep what is offered
# that begins with what is typed, as the system does.
#   zsh -f completion_zsh_test.zsh SCRIPT
script=$1
files=$(mktemp -d)
trap 'rm -rf $files' EXIT
touch $files/a.csv $files/a.txt
mkdir $files/ab

autoload -Uz compinit && compinit -u -D
(source $script && [[ $_comps[edhost] == _edhost ]]) ||
  { print "FAIL sourced, the script does not load or does not register _edhost"; exit 1 }
# From the fpath: the first completion below runs the file.
mkdir $files/functions
cp $script $files/functions/_edhost
fpath=($files/functions $fpath)
compinit -u -D
[[ $_comps[edhost] == _edhost ]] || { print "FAIL from the fpath, edhost is not completed"; exit 1 }

compset() { [[ $1 == -P && $PREFIX == *=* ]] && PREFIX=${PREFIX##*=}; return 0 }
compadd() {
  while [[ $1 != -- ]]; do shift; done
  shift
  local word
  for word; do [[ $word == $PREFIX* ]] && offered+=($word); done
}
_files() {
  if [[ $1 == -/ ]]; then offered+=($PREFIX*(N/)); else offered+=($PREFIX*(N)); fi
}

# The sorted completions of the end of a line, split at blanks.
completions() {
  local -a words offered
  words=(${(s: :)1})
  [[ $1 == *' ' ]] && words+=('')
  local CURRENT=$#words PREFIX=$words[-1]
  _edhost
  print -r -- ${(o)offered}
}

integer passed=0 failed=0
expect() {  # line, the completions it must get
  local got=$(completions $1)
  if [[ $got == $2 ]]; then
    passed+=1
  else
    print -r -- "FAIL \"$1\""$'\n'"  want: $2"$'\n'"  got:  $got"
    failed+=1
  fi
}

expect "edhost ad" "address"
expect "edhost " "address completion convert identify info map node port read scan serve tags tour write"
expect "edhost map " "coil hreg input ireg"
expect "edhost map coil --unit " "bit dword qword word"
expect "edhost map coil --unit=d" "dword"
expect "edhost read 400001 --as " "binary float hex signed unsigned"
expect "edhost --module x.w32 info --j" "--json"
expect "edhost completion " "bash zsh"
expect "edhost tags check $files/a" "$files/a.csv $files/a.txt $files/ab"
expect "edhost convert old --out $files/a" "$files/ab"
expect "edhost address step 400001 " ""
expect "edhost serve --fault " "crc= exception= late= lost="
expect "edhost serve --fault late=" ""
expect "edhost serve $files/a.txt=$files/a.c" "$files/a.csv"

print "$passed passed, $failed failed"
((failed == 0))
