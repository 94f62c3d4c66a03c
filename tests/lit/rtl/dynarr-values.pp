// Dynamic arrays: SetLength 10 gives High 9, nil gives Length 0 and High
// -1; an assignment shares the array, SetLength gives the variable an
// array of its own and keeps the elements; SetLength of two dimensions;
// Copy, Insert and Delete; a dynamic array of ansistrings set, copied and cleared, and a
// static array of them, in a loop that leaves the memory as large as it
// was.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -Xe -FE%t -FU%t -o%t/p.wasm %s
// RUN: %wasi-run %t/p.wasm | FileCheck %s --match-full-lines --strict-whitespace
{$modeswitch arrayoperators}
program dynarrvalues;

type
  TInts = array of LongInt;
  TStrings = array of AnsiString;
  TGrid = array of array of LongInt;

var
  a, b, c: TInts;
  s, t: TStrings;
  fixed: array[1..3] of AnsiString;
  g: TGrid;
  i, j, k, pages: LongInt;
  line: AnsiString;

procedure show(const x: TInts);
var
  n: LongInt;
begin
  write(Length(x), ':');
  for n := 0 to High(x) do
    write(' ', x[n]);
  writeln;
end;

begin
  SetLength(a, 10);
  // CHECK:10 9 0
  writeln(Length(a), ' ', High(a), ' ', a[9]);
  a := nil;
  // CHECK-NEXT:0 -1
  writeln(Length(a), ' ', High(a));

  SetLength(a, 4);
  for i := 0 to 3 do
    a[i] := i * 10;
  b := a;
  b[0] := 5;
  // CHECK-NEXT:4: 5 10 20 30
  show(a);
  SetLength(b, 6);
  b[1] := 11;
  // CHECK-NEXT:4: 5 10 20 30
  show(a);
  // CHECK-NEXT:6: 5 11 20 30 0 0
  show(b);
  SetLength(b, 2);
  // CHECK-NEXT:2: 5 11
  show(b);

  c := Copy(a, 1, 2);
  // CHECK-NEXT:2: 10 20
  show(c);
  c := Copy(a);
  c[0] := 1;
  // CHECK-NEXT:4: 1 10 20 30 5
  writeln(Length(c), ':', ' ', c[0], ' ', c[1], ' ', c[2], ' ', c[3], ' ', a[0]);
  // CHECK-NEXT:0:
  show(Copy(a, 4, 1));
  c := a + b;
  // CHECK-NEXT:6: 5 10 20 30 5 11
  show(c);

  // Insert and Delete leave an array that shared the old one as it was.
  b := a;
  Insert(99, a, 1);
  // CHECK-NEXT:5: 5 99 10 20 30
  show(a);
  // CHECK-NEXT:4: 5 10 20 30
  show(b);
  Insert(b, a, 100);
  Delete(a, 0, 2);
  // CHECK-NEXT:7: 10 20 30 5 10 20 30
  show(a);
  Delete(a, 3, 100);
  Delete(a, -1, 1);
  Delete(a, 5, 1);
  // CHECK-NEXT:3: 10 20 30
  show(a);
  Insert([7, 8], a, -5);
  // CHECK-NEXT:5: 7 8 10 20 30
  show(a);

  SetLength(g, 3, 4);
  for i := 0 to 2 do
    for j := 0 to 3 do
      g[i][j] := i * 4 + j;
  // CHECK-NEXT:3 4 4 11
  writeln(Length(g), ' ', Length(g[0]), ' ', Length(g[2]), ' ', g[2][3]);
  SetLength(g, 4, 2);
  // CHECK-NEXT:4 2 2 5
  writeln(Length(g), ' ', Length(g[0]), ' ', Length(g[3]), ' ', g[1][1]);

  pages := 0;
  for k := 1 to 3000 do
  begin
    if k = 2 then
      pages := zek_wasm32_memory_size;
    SetLength(s, 20);
    for i := 0 to High(s) do
      s[i] := 'item ' + Chr(Ord('a') + i);
    t := s;
    SetLength(t, 25);
    t[24] := t[0] + t[1];
    Insert(t[24], s, 3);
    Delete(s, 0, 2);
    fixed[1] := t[24];
    fixed[2] := fixed[1] + '!';
    fixed[3] := fixed[2];
    s := nil;
  end;
  // CHECK-NEXT:pages grown 0
  writeln('pages grown ', LongInt(zek_wasm32_memory_size) - pages);
  line := '';
  for i := 0 to 2 do
    line := line + t[i] + ',';
  // CHECK-NEXT:25 item a,item b,item c, item aitem b [item aitem b!]
  writeln(Length(t), ' ', line, ' ', t[24], ' [', fixed[3], ']');
  t := nil;
  // CHECK-NEXT:0 TRUE
  writeln(Length(t), ' ', Pointer(t) = nil);
end.
