// The hidden High of an open-array argument: from an array constructor, a
// static array of any bounds, a static array returned by a call (run once),
// a dynamic array, Slice and a[x..y], also with calls nested in the
// constructors of arguments (f([f([..])])) to a depth that would take long
// if each level copied the levels below it.
// RUN: rm -rf %t && mkdir -p %t
// RUN: python3 -c "d = 3000; print('program deep;\nfunction f(const a: array of Byte): Byte; begin f := High(a) + 1 end;\nbegin\n  writeln(' + 'f([' * d + '1' + ', 2])' * d + ');\nend.')" > %t/deep.pas
// RUN: %zek -FE%t -vq %t/deep.pas 2>&1 | FileCheck --check-prefix=BUILD --allow-empty %s
// RUN: %wasi-run %t/deep.wasm | FileCheck --check-prefix=DEEP %s --match-full-lines
// RUN: %zek -FE%t -vq %s 2>&1 | FileCheck --check-prefix=BUILD --allow-empty %s
// RUN: %wasi-run %t/open-array-argument-high.wasm | FileCheck %s --match-full-lines
// BUILD-NOT: {{Error|Fatal}}
// DEEP: 2
{$mode objzek}
program openarrayargumenthigh;
type
  TFive = array[3..7] of LongInt;
var
  calls: LongInt = 0;
  five: TFive = (1, 2, 3, 4, 5);
  dyn: array of LongInt;

function span(const a: array of LongInt): string;
var
  i: LongInt;
  sum: LongInt = 0;
begin
  for i := Low(a) to High(a) do sum := sum + a[i];
  WriteStr(span, High(a), ':', sum);
end;

function count(const a: array of LongInt): LongInt;
begin
  Inc(calls);
  count := High(a) + 1;
end;

function make: TFive;
begin
  Inc(calls);
  make := five;
  make[7] := 50;
end;

begin
  WriteLn(span([10, 20, 30]));
  WriteLn(span(five));
  WriteLn(span(make), ' calls=', calls);
  SetLength(dyn, 4);
  dyn[3] := 9;
  WriteLn(span(dyn));
  WriteLn(span(Slice(five, 2)));
  WriteLn(span(five[4..6]));
  calls := 0;
  WriteLn(count([count([1, 2, 3]), count([count([4]), 5])]), ' calls=', calls);
end.
// CHECK: 2:60
// CHECK-NEXT: 4:15
// CHECK-NEXT: 4:60 calls=1
// CHECK-NEXT: 3:9
// CHECK-NEXT: 1:3
// CHECK-NEXT: 2:9
// CHECK-NEXT: 2 calls=4
