// File variables of a routine's frame start closed, whatever an earlier
// routine left in the stack: Rewrite makes a scratch file of their own
// instead of writing to the standard output.  Files in records and arrays
// of the frame (also records of files in an array), and files on the heap
// through New, start closed too, and no scratch file is left behind.  In
// the default exception mode and in the legacy one.
// RUN: rm -rf %t && mkdir -p %t/bf/run %t/legacy/run
// RUN: %zek -Xe -Miso -FE%t/bf -FU%t/bf -o%t/bf/p.wasm %s | FileCheck %s --check-prefix=COMPILE --allow-empty \
// RUN:   --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: cd %t/bf/run && %wasi-run %t/bf/p.wasm | FileCheck %s --match-full-lines --strict-whitespace
// RUN: ls %t/bf/run | FileCheck %s --check-prefix=LEFT --allow-empty
// RUN: %zek -Xe -Miso -n -Fu%rtl-legacy -CTLEGACYEXCEPTIONS -FE%t/legacy -FU%t/legacy -o%t/legacy/p.wasm %s \
// RUN:   | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: cd %t/legacy/run && %wasi-run %t/legacy/p.wasm | FileCheck %s --match-full-lines --strict-whitespace
// RUN: ls %t/legacy/run | FileCheck %s --check-prefix=LEFT --allow-empty
// COMPILE-NOT: not implemented
// LEFT-NOT: {{.}}
program p(output);
type
  line = packed array[1..6] of char;
  pair = record
    tag: integer;
    data: file of char;
    more: array[1..3] of text
  end;
  pairptr = ^pair;
var
  ch: char;

{ Fills its frame with the pattern of a closed file's mode word. }
procedure fill;
var
  r: array[1..400] of integer;
  k: integer;
begin
  for k := 1 to 400 do
    r[k] := 0;
  for k := 0 to 49 do
    r[8 * k + 3] := -10320;
  writeln('fill done')
end;

procedure typed;
var
  f: file of char;
begin
  rewrite(f);
  f^ := 'X';
  put(f);
  f^ := 'Y';
  put(f);
  reset(f);
  write(f^);
  get(f);
  writeln(f^, ' typed done')
end;

procedure texts;
var
  t: text;
  w: line;
  k: integer;
begin
  rewrite(t);
  writeln(t, 'inside');
  reset(t);
  for k := 1 to 6 do
    read(t, w[k]);
  writeln(w, ' texts done')
end;

procedure records;
var
  q: pair;
  k: integer;
begin
  rewrite(q.data);
  q.data^ := 'R';
  put(q.data);
  for k := 1 to 3 do
  begin
    rewrite(q.more[k]);
    writeln(q.more[k], k : 1)
  end;
  reset(q.data);
  write(q.data^);
  for k := 3 downto 1 do
  begin
    reset(q.more[k]);
    read(q.more[k], ch);
    write(ch)
  end;
  writeln(' records done')
end;

procedure heap;
var
  p: pairptr;
begin
  new(p);
  rewrite(p^.more[2]);
  writeln(p^.more[2], 'H');
  reset(p^.more[2]);
  read(p^.more[2], ch);
  dispose(p);
  writeln(ch, ' heap done')
end;

{ Records of files in an array: every file of every element. }
procedure grid;
var
  g: array[1..2] of pair;
  j, k: integer;
begin
  for j := 1 to 2 do
    for k := 1 to 3 do
    begin
      rewrite(g[j].more[k]);
      writeln(g[j].more[k], j * 10 + k : 1)
    end;
  for j := 2 downto 1 do
    for k := 3 downto 1 do
    begin
      reset(g[j].more[k]);
      read(g[j].more[k], ch);
      write(ch);
      read(g[j].more[k], ch);
      write(ch, ' ')
    end;
  writeln('grid done')
end;

begin
  fill;
  typed;
  fill;
  texts;
  fill;
  records;
  fill;
  heap;
  fill;
  grid
end.
// CHECK:fill done
// CHECK-NEXT:XY typed done
// CHECK-NEXT:fill done
// CHECK-NEXT:inside texts done
// CHECK-NEXT:fill done
// CHECK-NEXT:R321 records done
// CHECK-NEXT:fill done
// CHECK-NEXT:H heap done
// CHECK-NEXT:fill done
// CHECK-NEXT:23 22 21 13 12 11 grid done
// CHECK-NOT: {{.}}
