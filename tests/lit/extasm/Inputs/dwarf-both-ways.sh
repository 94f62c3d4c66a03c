#!/bin/sh
# Compiles a program twice into folders of the current folder, through the
# internal assembler (internal/) and through llvm-mc (llvm-mc/), with the
# options given, and writes the reader's dump of each module's debug
# sections into internal.txt and llvm-mc.txt: without its first line (the
# module's name) and without the addresses of variables, and, with
# --no-code-addresses, without code addresses.
# dwarf-both-ways.sh ZEK DWARFDUMP [--no-code-addresses] PROGRAM SECTIONS OPTIONS...
zek=$1
dwarfdump=$2
shift 2
pc_filter='s/^//'
if [ "$1" = --no-code-addresses ]; then
  pc_filter='s/\(DW_AT_[a-z]*_pc\).*/\1/'
  shift
fi
program=$1
sections=$2
shift 2
name=$(basename "$program" .pp)
for assembler in internal llvm-mc; do
  rm -rf "$assembler" && mkdir "$assembler" || exit 1
  if [ "$assembler" = internal ]; then
    "$zek" "$@" -FE"$assembler" -FU"$assembler" "$program" > "$assembler.log" || exit 1
  else
    "$zek" -Allvm-mc "$@" -FE"$assembler" -FU"$assembler" "$program" > "$assembler.log" || exit 1
  fi
  # shellcheck disable=SC2086
  "$dwarfdump" $sections "$assembler/$name.wasm" |
    sed -e 1d -e 's/DW_OP_addr 0x[0-9a-f]*/DW_OP_addr/' -e "$pc_filter" > "$assembler.txt" ||
    exit 1
done
