// The same TArray in the objzek spelling of a specialisation.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -FE%t -FU%t -o%t/p.wasm %s
// RUN: %wasi-run %t/p.wasm | FileCheck %s --match-full-lines
{$mode objzek}
program tarrayobjzek;
type
  TIntArr = specialize TArray<LongInt>;
var
  x: TIntArr;
  i: LongInt;
begin
  SetLength(x, 3);
  x[2] := 7;
  for i in x do
    write(i, ' ');
  writeln(Length(x));
end.
// CHECK: 0 0 7 3
