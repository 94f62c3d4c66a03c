// The result variable of BlockRead and BlockWrite may be a Word or an
// Integer as well as a LongInt: in TP mode (Integer is 16 bits) and in
// the object modes (Integer is 32 bits) alike.
// RUN: rm -rf %t && mkdir -p %t/run
// RUN: %zek -Mtp -FE%t -FU%t -o%t/tp.wasm %s 2>&1 | FileCheck %s --check-prefix=COMPILE --allow-empty
// RUN: %zek -Mobjzek -FE%t -FU%t -o%t/objzek.wasm %s 2>&1 | FileCheck %s --check-prefix=COMPILE --allow-empty
// RUN: %zek -Mdelphi -FE%t -FU%t -o%t/delphi.wasm %s 2>&1 | FileCheck %s --check-prefix=COMPILE --allow-empty
// COMPILE-NOT: Error
// RUN: cd %t/run && %wasi-run %t/tp.wasm | FileCheck %s --match-full-lines
// RUN: cd %t/run && %wasi-run %t/objzek.wasm | FileCheck %s --match-full-lines
// RUN: cd %t/run && %wasi-run %t/delphi.wasm | FileCheck %s --match-full-lines
program blockresultwidths;
var
  f: file;
  buf: array[0..99] of byte;
  w: word;
  n: integer;
  s: smallint;
  l: longint;
  i: integer;
begin
  for i := 0 to 99 do buf[i] := i;
  assign(f, 'block.dat');
  rewrite(f, 1);
  BlockWrite(f, buf, 100, w); writeln(w);
  BlockWrite(f, buf, 50, n); writeln(n);
  BlockWrite(f, buf, 10, s); writeln(s);
  BlockWrite(f, buf, 5, l); writeln(l);
  close(f);
  reset(f, 4);
  for i := 0 to 99 do buf[i] := 0;
  BlockRead(f, buf, 10, w); writeln(w, ' ', buf[39]);
  BlockRead(f, buf, 20, n); writeln(n, ' ', buf[79]);
  BlockRead(f, buf, 5, s); writeln(s, ' ', buf[0]);
  BlockRead(f, buf, 10, l); writeln(l);
  close(f);
  erase(f);
end.
// CHECK:      100
// CHECK-NEXT: 50
// CHECK-NEXT: 10
// CHECK-NEXT: 5
// CHECK-NEXT: 10 39
// CHECK-NEXT: 20 19
// CHECK-NEXT: 5 20
// CHECK-NEXT: 6
