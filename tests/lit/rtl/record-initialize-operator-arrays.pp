// The Initialize operator of a record runs for every new element SetLength
// makes (a new array, a longer one, a shared one copied, each row of a
// two-dimensional array, records that hold such a record as a field),
// for New, for Initialize after GetMem and for a static array in a local;
// Copy, Insert and Concat copy the elements as they are.
// RUN: rm -rf %t && mkdir -p %t
// RUN: sh %S/../nodes/Inputs/each-configuration.sh "%zek" "%wasi-run" %s %t | FileCheck %s --match-full-lines
// RUN: sh -c '%zek -O- -FE%t -o%t/none.wasm %s > %t/none.txt && %wasi-run %t/none.wasm; echo "exit code $?"' | FileCheck %s --match-full-lines
// CHECK:      7
// CHECK-NEXT: 7 7
// CHECK-NEXT: 7
// CHECK-NEXT: shared 5 7 7 / 5
// CHECK-NEXT: grid 7 7 7 7 7 7
// CHECK-NEXT: outer 7 s 7 s
// CHECK-NEXT: copy 5 7 / insert 5 5 7 7 / concat 5 7 5 7
// CHECK-NEXT: new 7 getmem 7
// CHECK-NEXT: local 7 7 7
// CHECK-NEXT: exit code 0
{$mode objzek}
{$modeswitch advancedrecords}
program recordinitializeoperatorarrays;
type
  TR = record
    Id: LongInt;
    class operator Initialize(var r: TR);
  end;
  TOuter = record
    Name: string;
    Inner: TR;
  end;
  PR = ^TR;
class operator TR.Initialize(var r: TR);
begin
  r.Id := 7;
end;
procedure Local;
var
  s: array[0..2] of TR;
begin
  writeln('local ', s[0].Id, ' ', s[1].Id, ' ', s[2].Id);
end;
var
  a, b, c: array of TR;
  l: TR;
  g: array of array of TR;
  o: array of TOuter;
  p, q: PR;
begin
  writeln(l.Id);
  SetLength(a, 2);
  writeln(a[0].Id, ' ', a[1].Id);
  SetLength(a, 3);
  writeln(a[2].Id);
  a[0].Id := 5;
  b := a;
  SetLength(b, 3);
  SetLength(a, 2);
  SetLength(b, 4);
  writeln('shared ', b[0].Id, ' ', b[1].Id, ' ', b[3].Id, ' / ', a[0].Id);
  SetLength(g, 2, 3);
  writeln('grid ', g[0, 0].Id, ' ', g[0, 1].Id, ' ', g[0, 2].Id, ' ', g[1, 0].Id, ' ',
    g[1, 1].Id, ' ', g[1, 2].Id);
  SetLength(o, 2);
  o[0].Name := 's';
  o[1].Name := o[0].Name;
  writeln('outer ', o[0].Inner.Id, ' ', o[0].Name, ' ', o[1].Inner.Id, ' ', o[1].Name);
  c := Copy(a, 0, 5);
  write('copy ', c[0].Id, ' ', c[1].Id);
  Insert(a, c, 1);
  write(' / insert ', c[0].Id, ' ', c[1].Id, ' ', c[2].Id, ' ', c[3].Id);
  c := Concat(a, a);
  writeln(' / concat ', c[0].Id, ' ', c[1].Id, ' ', c[2].Id, ' ', c[3].Id);
  New(p);
  GetMem(q, SizeOf(TR));
  Initialize(q^);
  writeln('new ', p^.Id, ' getmem ', q^.Id);
  Dispose(p);
  Finalize(q^);
  FreeMem(q);
  Local;
end.
