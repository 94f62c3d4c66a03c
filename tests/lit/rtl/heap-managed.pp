// Managed values by their type information: a static array of
// ansistrings copied as a whole, New and Dispose of an ansistring and of
// such an array, and a procedure's local array of ansistrings, in a loop
// that leaves the memory as large as it was after its first round.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -Xe -FE%t -FU%t -o%t/p.wasm %s
// RUN: %wasi-run %t/p.wasm | FileCheck %s --match-full-lines --strict-whitespace
program heapmanaged;

type
  TTriple = array[0..2] of AnsiString;
  PTriple = ^TTriple;
  PString = ^AnsiString;

var
  x, y: TTriple;
  p: PString;
  q: PTriple;
  i, pages: LongInt;
  last: AnsiString;

function joined(n: LongInt): AnsiString;
var
  local: TTriple;
begin
  local[0] := Chr(Ord('a') + n mod 26);
  local[1] := local[0] + local[0];
  local[2] := local[1] + local[0];
  joined := local[2];
end;

begin
  pages := 0;
  for i := 1 to 20000 do
  begin
    if i = 2 then
      pages := zek_wasm32_memory_size;
    x[0] := 'a' + Chr(65 + i mod 26);
    x[1] := x[0] + x[0];
    y := x;
    y[2] := y[1] + '!';
    New(p);
    p^ := y[2] + '?';
    last := p^;
    Dispose(p);
    New(q);
    q^ := y;
    q^[0] := joined(i);
    last := last + q^[0];
    Dispose(q);
  end;
  // CHECK:pages grown 0
  writeln('pages grown ', LongInt(zek_wasm32_memory_size) - pages);
  // CHECK-NEXT:aG aGaG [] aGaG! aGaG!?ggg
  writeln(x[0], ' ', x[1], ' [', x[2], '] ', y[2], ' ', last);
end.
