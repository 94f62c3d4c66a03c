#!/bin/sh
# Compiles a program in each configuration that must not change what it
# prints (optimisation levels -O1 to -O4, the branchful and the legacy
# exception mode, the internal linker and wasm-ld, range and overflow
# checks), runs each module and compares its output and exit status with
# those of the first configuration, which it prints.
#
#   each-configuration.sh "ZEK" "RUNNER" SOURCE FOLDER [ZEK OPTION...]
#
# The options given (a mode, say) go to every compile.
zek=$1
runner=$2
source=$3
folder=$4
shift 4
reference=
for configuration in "-O1" "-O2" "-O3" "-O4" \
    "-O1 -CTLEGACYEXCEPTIONS" "-O2 -CTLEGACYEXCEPTIONS" "-O3 -CTLEGACYEXCEPTIONS" \
    "-O4 -CTLEGACYEXCEPTIONS" "-O1 -Xe" "-O3 -Xe -CTLEGACYEXCEPTIONS" "-O2 -Cr -Co" \
    "-O4 -Cr -Co -CTLEGACYEXCEPTIONS"; do
  out=$folder/$(echo "$configuration" | tr -d ' -')
  mkdir -p "$out" || exit 1
  # shellcheck disable=SC2086
  if ! $zek $configuration "$@" -FE"$out" -o"$out/p.wasm" "$source" > "$out/compile.txt" 2>&1; then
    echo "compile failed: $configuration"
    cat "$out/compile.txt"
    exit 1
  fi
  # shellcheck disable=SC2086
  $runner "$out/p.wasm" > "$out/run.txt" 2>&1
  echo "exit code $?" >> "$out/run.txt"
  if [ -z "$reference" ]; then
    reference=$out/run.txt
    cat "$reference"
  elif ! cmp -s "$reference" "$out/run.txt"; then
    echo "output differs: $configuration"
    diff "$reference" "$out/run.txt"
    exit 1
  fi
done
