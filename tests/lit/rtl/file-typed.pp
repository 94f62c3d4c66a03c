// A typed file of records written and read back, with FileSize, FilePos
// and Seek; reading past the end gives IOResult 100; an untyped file moves
// records with BlockWrite and BlockRead; Erase removes the files.
// RUN: rm -rf %t && mkdir -p %t/run
// RUN: %zek -Xe -FE%t -FU%t %s | FileCheck %s --check-prefix=COMPILE --allow-empty \
// RUN:   --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: cd %t/run && %wasi-run %t/file-typed.wasm | FileCheck %s --match-full-lines --strict-whitespace
// RUN: ls %t/run | FileCheck %s --check-prefix=LEFT --allow-empty
// LEFT-NOT: {{.}}
// COMPILE-NOT: not implemented
program filetyped;
type
  TRec = record
    id: LongInt;
    name: string[15];
    score: Double;
  end;
var
  f: file of TRec;
  r: TRec;
  i, n, got: LongInt;
  g: file of LongInt;
  u: File;
  block: array[1..4] of LongInt;
begin
  Assign(f, 'recs.dat');
  Rewrite(f);
  for i := 1 to 3 do
  begin
    r.id := i;
    r.name := 'item';
    r.name[5] := Chr(Ord('a') + i);
    r.name[0] := #5;
    r.score := i * 1.5;
    Write(f, r);
  end;
  // CHECK:size 3 pos 3
  WriteLn('size ', FileSize(f), ' pos ', FilePos(f));
  Close(f);
  Reset(f);
  while not Eof(f) do
  begin
    Read(f, r);
    WriteLn(r.id, ' ', r.name, ' ', r.score:0:2);
  end;
  // CHECK-NEXT:1 itemb 1.50
  // CHECK-NEXT:2 itemc 3.00
  // CHECK-NEXT:3 itemd 4.50
  Seek(f, 1);
  Read(f, r);
  // CHECK-NEXT:second 2 pos 2
  WriteLn('second ', r.id, ' pos ', FilePos(f));
  // Writing in the middle replaces a record.
  Seek(f, 0);
  r.id := 10;
  Write(f, r);
  Seek(f, 0);
  Read(f, r);
  // CHECK-NEXT:replaced 10 size 3
  WriteLn('replaced ', r.id, ' size ', FileSize(f));
  Close(f);
  Erase(f);

  Assign(g, 'ints.dat');
  Rewrite(g);
  Close(g);
  Reset(g);
  // CHECK-NEXT:empty TRUE 0
  WriteLn('empty ', Eof(g), ' ', FileSize(g));
  {$I-}
  Read(g, n);
  n := IOResult;
  // CHECK-NEXT:past the end 100
  WriteLn('past the end ', n);
  {$I+}
  Close(g);
  Erase(g);

  Assign(u, 'block.dat');
  Rewrite(u, 4);
  for i := 1 to 4 do
    block[i] := i * i;
  BlockWrite(u, block, 4);
  Close(u);
  Reset(u, 8);
  BlockRead(u, block, 4, got);
  // CHECK-NEXT:blocks 2 16
  WriteLn('blocks ', got, ' ', block[4]);
  Close(u);
  Erase(u);
end.
