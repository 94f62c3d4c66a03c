// Records with managed fields by their initialisation tables: a local
// record with a string field starts empty, is assigned and copied whole;
// an array of such records is shifted element by element; a record with a
// dynamic array field shares the array on a copy; an old-style object
// with a string field is copied too.  The loop of copies leaves the
// memory as large as it was after its first round.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -Xe -FE%t -FU%t -o%t/p.wasm %s
// RUN: %wasi-run %t/p.wasm | FileCheck %s --match-full-lines --strict-whitespace
{$mode objzek}
program recordmanaged;

type
  TEntry = record
    count: LongInt;
    name: AnsiString;
    data: array of Byte;
  end;

  TInner = record
    tag: AnsiString;
  end;

  TOuter = record
    id: LongInt;
    inner: TInner;
    more: array[0..1] of TInner;
  end;

  TNamed = object
    n: LongInt;
    s: AnsiString;
  end;

var
  entries: array[0..3] of TEntry;
  outer1, outer2: TOuter;
  o1, o2: TNamed;
  i, j, pages: LongInt;

// A fresh local record: its managed fields start empty.
function fresh(n: LongInt): LongInt;
var
  r: TEntry;
begin
  fresh := Length(r.name) + Length(r.data);
  r.name := 'x';
  r.name := r.name + Chr(Ord('a') + n mod 26);
  SetLength(r.data, n mod 5);
end;

function copied(n: LongInt): AnsiString;
var
  r1, r2: TEntry;
begin
  r1.count := n;
  r1.name := 'n' + Chr(Ord('0') + n mod 10);
  SetLength(r1.data, 3);
  r1.data[0] := n mod 256;
  r2 := r1;
  r2.name := r2.name + '!';
  r2.data[1] := 7;
  copied := r1.name + ' ' + r2.name + ' ' + Chr(Ord('0') + r1.data[1]);
end;

begin
  pages := 0;
  for i := 1 to 100000 do
  begin
    if i = 2 then
      pages := zek_wasm32_memory_size;
    if fresh(i) <> 0 then
      writeln('not empty at ', i);
    copied(i);
    for j := 0 to 3 do
    begin
      entries[j].count := j;
      entries[j].name := 'e' + Chr(Ord('0') + j);
      SetLength(entries[j].data, j + 1);
    end;
    for j := 3 downto 1 do
      entries[j] := entries[j - 1];
    outer1.id := i;
    outer1.inner.tag := 'in' + Chr(Ord('0') + i mod 10);
    outer1.more[1].tag := outer1.inner.tag + '+';
    outer2 := outer1;
    o1.n := i;
    o1.s := 'o' + Chr(Ord('0') + i mod 10);
    o2 := o1;
  end;
  // CHECK:pages grown 0
  writeln('pages grown ', LongInt(zek_wasm32_memory_size) - pages);
  // CHECK-NEXT:n5 n5! 7
  writeln(copied(5));
  // CHECK-NEXT:e0 e0 e1 e2 / 1 1 2 3
  writeln(entries[0].name, ' ', entries[1].name, ' ', entries[2].name, ' ', entries[3].name, ' / ',
    Length(entries[0].data), ' ', Length(entries[1].data), ' ', Length(entries[2].data), ' ',
    Length(entries[3].data));
  // Shifted copies share their arrays.
  entries[1].data[0] := 9;
  // CHECK-NEXT:9
  writeln(entries[0].data[0]);
  // CHECK-NEXT:100000 in0 in0+ / o0 o0
  writeln(outer2.id, ' ', outer2.inner.tag, ' ', outer2.more[1].tag, ' / ', o1.s, ' ', o2.s);
end.
