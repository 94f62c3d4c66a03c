// A variant holding a string holds one reference to it: assigning, copying
// and passing variants by value counts the references, and clearing a
// variant (a local at the end of its routine, a field of a record, an
// element of a static or dynamic array, a heap block) drops its reference.
// A routine that only works with variants leaves every count as it found
// it, and 100,000 string assignments to variants leave the memory as large
// as it was.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -Xe -FE%t -FU%t -o%t/p.wasm %s
// RUN: %wasi-run %t/p.wasm | FileCheck %s --match-full-lines
program refcounts;
{$mode delphi}

type
  TCell = record
    row: Integer;
    value: Variant;
  end;
  PCell = ^TCell;

var
  s: AnsiString;
  u: UnicodeString;
  w: WideString;
  base, pages, i: LongInt;
  keep: Variant;

function refs(p: Pointer): LongInt;
begin
  if p = nil then
    Result := 0
  else
    Result := PLongInt(PtrUInt(p) - 8)^;
end;

function echo(const v: Variant): Variant;
begin
  Result := v;
end;

procedure by_value(v: Variant; p: Pointer; held: LongInt);
begin
  // The routine's copy of the variant: one reference more.
  writeln('by value ', refs(p) - held);
end;

procedure locals(const a: AnsiString);
var
  v, v2: Variant;
  cell, cell2: TCell;
  arr: array[0..2] of Variant;
  held: LongInt;
begin
  v := a;
  held := refs(Pointer(a));
  v2 := v;
  cell.value := v;
  cell2 := cell;
  arr[0] := v;
  arr[2] := cell2.value;
  // Copies of a variant: one reference each.
  writeln('copies ', refs(Pointer(a)) - held);
  v2 := 0;
  cell2.value := 1.5;
  writeln('overwritten ', refs(Pointer(a)) - held);
end;

procedure heap(const a: AnsiString);
var
  dyn: array of Variant;
  p: PCell;
begin
  SetLength(dyn, 4);
  dyn[1] := a;
  dyn[3] := a;
  New(p);
  p^.value := dyn[1];
  Dispose(p);
  dyn := nil;
end;

procedure operations(const a: AnsiString);
var
  v, x: Variant;
  t: AnsiString;
  n: Integer;
begin
  v := a;
  x := v + v;
  x := v + 'tail';
  x := 'head' + v;
  t := v;
  if v = x then
    writeln('never');
  v := v;
  for n := 1 to 10 do
    v := echo(v);
  x := v;
  v := x;
  x := 1;
  by_value(v, Pointer(a), refs(Pointer(a)));
end;

procedure unicode_kinds;
var
  v: Variant;
begin
  v := u;
  v := w;
  v := u + 'x';
  v := w;
end;

begin
  s := 'count';
  s := s + 'ed';
  base := refs(Pointer(s));
  // CHECK: start 1
  writeln('start ', base);
  // CHECK-NEXT: copies 5
  // CHECK-NEXT: overwritten 3
  locals(s);
  // CHECK-NEXT: after locals 0
  writeln('after locals ', refs(Pointer(s)) - base);
  heap(s);
  // CHECK-NEXT: after heap 0
  writeln('after heap ', refs(Pointer(s)) - base);
  // CHECK-NEXT: by value 1
  operations(s);
  // CHECK-NEXT: after operations 0
  writeln('after operations ', refs(Pointer(s)) - base);

  u := 'wide';
  u := u + 'r';
  w := 'wide';
  w := w + 'r';
  i := refs(Pointer(u)) + refs(Pointer(w));
  unicode_kinds;
  // CHECK-NEXT: unicode 0
  writeln('unicode ', refs(Pointer(u)) + refs(Pointer(w)) - i);

  pages := zek_wasm32_memory_size;
  for i := 1 to 100000 do
  begin
    keep := s + 'x';
    keep := keep + keep;
  end;
  // CHECK-NEXT: pages grown 0
  writeln('pages grown ', LongInt(zek_wasm32_memory_size) - pages);
end.
