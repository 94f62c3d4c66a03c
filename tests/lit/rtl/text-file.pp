// A text file written, closed, reset and read back line by line and by
// numbers; Eof and Eoln on an empty file and after a last line without a
// line end; Append; Erase; IOResult under {$I-}, and a runtime error under
// {$I+} when a file to read is missing.
// RUN: rm -rf %t && mkdir -p %t/run
// RUN: %zek -Xe -FE%t -FU%t %s | FileCheck %s --check-prefix=COMPILE --allow-empty \
// RUN:   --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: cd %t/run && %wasi-run %t/text-file.wasm | FileCheck %s --match-full-lines --strict-whitespace
// RUN: cat %t/run/kept.txt | FileCheck %s --check-prefix=KEPT --match-full-lines
// RUN: cd %t/run && not %wasi-run %t/text-file.wasm missing 2>&1 | FileCheck %s --check-prefix=MISSING
// COMPILE-NOT: not implemented
program textfile;
var
  t: Text;
  s: string;
  i, j: LongInt;
  q: QWord;
  r: Double;
  c: Char;
  n: LongInt;
begin
  if ParamCount > 0 then
  begin
    // MISSING: before
    WriteLn('before');
    Assign(t, 'missing.txt');
    Reset(t);
    // MISSING-NOT: after
    // MISSING: Runtime error 2
    WriteLn('after');
  end;
  Assign(t, 'data.txt');
  Rewrite(t);
  WriteLn(t, 'first line');
  WriteLn(t, 12, ' ', -34, ' ', 2.5:0:2, ' ', 18446744073709551615);
  WriteLn(t);
  Write(t, 'no end');
  Close(t);
  Reset(t);
  n := 0;
  while not Eof(t) do
  begin
    ReadLn(t, s);
    n := n + 1;
    WriteLn(n, ': [', s, ']');
  end;
  // CHECK:1: [first line]
  // CHECK-NEXT:2: [12 -34 2.50 18446744073709551615]
  // CHECK-NEXT:3: []
  // CHECK-NEXT:4: [no end]
  Close(t);
  Reset(t);
  ReadLn(t);
  Read(t, i, j, r, q);
  // CHECK-NEXT:-22 2.500 18446744073709551615 TRUE
  WriteLn(i + j, ' ', r:0:3, ' ', q, ' ', Eoln(t));
  ReadLn(t);
  // CHECK-NEXT:TRUE FALSE
  WriteLn(Eoln(t), ' ', Eof(t));
  ReadLn(t);
  Read(t, c);
  // CHECK-NEXT:n FALSE FALSE
  WriteLn(c, ' ', Eoln(t), ' ', Eof(t));
  ReadLn(t, s);
  // CHECK-NEXT:[o end] TRUE TRUE
  WriteLn('[', s, '] ', Eoln(t), ' ', Eof(t));
  Close(t);
  Erase(t);

  Assign(t, 'empty.txt');
  Rewrite(t);
  Close(t);
  Reset(t);
  // CHECK-NEXT:empty: TRUE TRUE
  WriteLn('empty: ', Eof(t), ' ', Eoln(t));
  Close(t);
  Append(t);
  WriteLn(t, 'appended');
  Close(t);
  Append(t);
  WriteLn(t, 'twice');
  Close(t);
  Rename(t, 'kept.txt');
  Reset(t);
  ReadLn(t, s);
  // CHECK-NEXT:appended
  WriteLn(s);
  Close(t);

  {$I-}
  Assign(t, 'gone.txt');
  Reset(t);
  n := IOResult;
  // CHECK-NEXT:missing 2
  WriteLn('missing ', n);
  Close(t);
  n := IOResult;
  // CHECK-NEXT:not open 103
  WriteLn('not open ', n);
  Assign(t, 'kept.txt');
  Reset(t);
  Write(t, 'x');
  n := IOResult;
  // CHECK-NEXT:written to input 105
  WriteLn('written to input ', n);
  Read(t, i);
  n := IOResult;
  // CHECK-NEXT:bad number 106
  WriteLn('bad number ', n);
  Close(t);
  {$I+}
end.
// KEPT:appended
// KEPT-NEXT:twice
