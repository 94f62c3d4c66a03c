#!/bin/sh
# Compiles every program beside this script with the given options, runs it
# and compares its output with the expected one (name.out).
#   run.sh OUTPUT-FOLDER COMPILER RUNNER [OPTION...]
# COMPILER and RUNNER are command lines; each program gets a folder of its
# own under OUTPUT-FOLDER.  Prints "ok NAME" or "FAIL ... NAME" per program
# and exits 1 when any failed.
inputs=$(dirname "$0")
out=$1
zek=$2
run=$3
shift 3
status=0
for source in "$inputs"/*.pp; do
  name=$(basename "$source" .pp)
  dir=$out/$name
  rm -rf "$dir"
  mkdir -p "$dir"
  if ! $zek "$@" -FE"$dir" -FU"$dir" "$source" > "$dir/compile.log" 2>&1; then
    cat "$dir/compile.log"
    echo "FAIL compile $name"
    status=1
    continue
  fi
  if ! $run "$dir/$name.wasm" > "$dir/output" 2>&1; then
    cat "$dir/output"
    echo "FAIL run $name"
    status=1
    continue
  fi
  if ! diff -u "$inputs/$name.out" "$dir/output"; then
    echo "FAIL output $name"
    status=1
    continue
  fi
  echo "ok $name"
done
exit $status
