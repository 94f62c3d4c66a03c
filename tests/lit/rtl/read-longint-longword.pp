// Read of a longint and a longword, in the plain form and with ISO-like
// I/O: the bounds of each type are read, a value past them or a negative
// longword fails with 106 and leaves the variable as it was.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -Xe -FE%t -FU%t -o%t/plain.wasm %s
// RUN: printf -- '-2147483648 4294967295\n2147483648\n-1\n4294967296\n2147483647 0\n' \
// RUN:   | %wasi-run %t/plain.wasm | FileCheck %s --match-full-lines
// RUN: %zek -Xe -FE%t -FU%t -dISOIO -o%t/iso.wasm %s
// RUN: printf -- '-2147483648 4294967295\n2147483648\n-1\n4294967296\n2147483647 0\n' \
// RUN:   | %wasi-run %t/iso.wasm | FileCheck %s --match-full-lines
program readlongs;
{$mode objzek}
{$ifdef ISOIO}
{$modeswitch isoio}
{$endif}

var
  i: LongInt;
  w: LongWord;
  code: Word;

begin
  {$I-}
  i := 1;
  w := 1;
  Read(i);
  code := IOResult;
  Read(w);
  writeln('bounds ', i, ' ', w, ' ', code, ' ', IOResult);
  // CHECK: bounds -2147483648 4294967295 0 0
  ReadLn;
  i := 7;
  Read(i);
  code := IOResult;
  writeln('longint past its bound ', i, ' ', code);
  // CHECK-NEXT: longint past its bound 7 106
  ReadLn;
  w := 8;
  Read(w);
  code := IOResult;
  writeln('negative longword ', w, ' ', code);
  // CHECK-NEXT: negative longword 8 106
  ReadLn;
  Read(w);
  code := IOResult;
  writeln('longword past its bound ', w, ' ', code);
  // CHECK-NEXT: longword past its bound 8 106
  ReadLn;
  Read(i, w);
  writeln('last ', i, ' ', w, ' ', IOResult);
  // CHECK-NEXT: last 2147483647 0 0
end.
