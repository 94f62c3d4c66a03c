// Mac Pascal: UNIV before a parameter's type takes an argument of any plain
// value type of the same size (a routine or a procedure variable); an
// argument of another size is refused (4025).  UNIV goes before the type,
// not before the name.
// RUN: rm -rf %t && mkdir -p %t
// RUN: sh -c 'for o in 1 2 3 4; do mkdir -p %t/o$o && %zek -vq -O$o -FE%t/o$o %s || echo "-O$o failed"; done' \
// RUN:   | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=failed
// RUN: sh -c 'for o in 1 2 3 4; do %wasi-run %t/o$o/macpas-univ-parameters.wasm; done' \
// RUN:   | sort | uniq -c | FileCheck %s
// COMPILE-NOT: Fatal
// CHECK-DAG: 4 first 2 1 0 3
// CHECK-DAG: 4 word 513
// CHECK-DAG: 4 procvar 7
// RUN: printf '{$mode macpas}\nprogram bad;\ntype B4 = packed array[0..3] of byte;\nprocedure p(b: univ B4); begin end;\nvar w: integer;\nbegin\n  p(w)\nend.\n' > %t/size.pp
// RUN: printf '{$mode macpas}\nprogram bad;\ntype B4 = packed array[0..3] of byte;\nprocedure r(univ b: B4); begin end;\nbegin\nend.\n' > %t/place.pp
// RUN: sh -c 'cd %t && for f in size place; do %zek -vq $f.pp; echo "exit $?"; done' | FileCheck %s --check-prefix=BAD
// BAD: size.pp(7,6) Error: (4025) Incompatible type for arg no. 1: Got "SmallInt", expected "B4"
// BAD: exit 1
// BAD: place.pp(4,13) Fatal: (2003) Syntax error, "identifier" expected but "UNIV" found
// BAD: exit 1
{$mode macpas}
program univs;

type
  Bytes4 = packed array[0..3] of Byte;
  Bytes2 = packed array[0..1] of Byte;
  Hook = procedure(v: univ LongInt);

var
  l: LongInt;
  c: LongWord;
  w: Bytes2;
  h: Hook;

function FirstByte(b: univ Bytes4): Integer;
begin
  FirstByte := b[0]
end;

function AsWord(x: univ Integer): Integer;
begin
  AsWord := x
end;

procedure ShowWord(v: LongWord);
begin
  WriteLn('procvar ', v)
end;

begin
  l := 258;
  c := 1;
  Write('first ', FirstByte(l), ' ', FirstByte(c), ' ');
  l := 0;
  Write(FirstByte(l), ' ');
  l := 65539;
  WriteLn(FirstByte(l));
  w[0] := 1;
  w[1] := 2;
  WriteLn('word ', AsWord(w));
  h := ShowWord;
  h(7)
end.
