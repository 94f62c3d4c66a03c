// The handler's test of the raised object's class: the object's first field
// is its class table, and a class table names its parent through the
// parent's indirect cell at offset 8.  The object raised here is of class
// B, derived from A; C is unrelated.  The handler asks for each (as an
// on-clause does) and ends the program with Halt, so that the makeshift
// object is never freed.  In the default (branchful) mode and with the
// runtime library of the legacy mode.
// RUN: rm -rf %t && mkdir -p %t/bf %t/legacy
// RUN: %zek -Xe -FE%t/bf -FU%t/bf -o%t/bf.wasm %s | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: sh -c '%wasi-run %t/bf.wasm; echo "exit code $?"' | FileCheck %s --match-full-lines
// RUN: %zek -Xe -n -Fu%rtl-legacy -CTLEGACYEXCEPTIONS -FE%t/legacy -FU%t/legacy -o%t/legacy.wasm %s \
// RUN:   | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: sh -c '%wasi-run %t/legacy.wasm; echo "exit code $?"' | FileCheck %s --match-full-lines
{$mode objzek}
program except_catches;

type
  TFakeClass = array[0..15] of Pointer;

var
  class_a, class_b, class_c: TFakeClass;
  cell_a: Pointer;
  obj: Pointer;

function catches(objtype: Pointer): TObject; external name 'zek_catches';

procedure check(const what: ShortString; found: TObject; expected: Pointer);
begin
  if Pointer(found) = expected then
    WriteLn(what, ': right')
  else
    WriteLn(what, ': wrong');
end;

begin
  { B's parent is A, through A's indirect cell; A and C have none. }
  cell_a := @class_a;
  class_b[2] := @cell_a;
  obj := @class_b;
  try
    WriteLn('raising');
    raise TObject(@obj);
  except
    check('class B', catches(@class_b), @obj);
    check('parent A', catches(@class_a), @obj);
    check('unrelated C', catches(@class_c), nil);
    check('no class', catches(nil), nil);
    Halt(3);
  end;
  WriteLn('not reached');
end.

// COMPILE-NOT: not implemented

// CHECK:      raising
// CHECK-NEXT: class B: right
// CHECK-NEXT: parent A: right
// CHECK-NEXT: unrelated C: right
// CHECK-NEXT: no class: right
// CHECK-NEXT: exit code 3
