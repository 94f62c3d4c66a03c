// A routine's files are closed when it ends, also when an exception leaves
// it: a named text file keeps what was written before the raise, and a
// scratch file's descriptor is given back, so that thousands of rounds
// reuse the same one.  A record of files on the heap, in memory that held
// the pattern of an open file's mode before, starts closed, and so does
// the file of a routine inlined into its callers, which is closed when an
// exception or an exit leaves the inlined body as well.  In the default
// exception mode and in the legacy one.
// RUN: rm -rf %t && mkdir -p %t/bf/run %t/legacy/run
// RUN: %zek -Xe -FE%t/bf -FU%t/bf -o%t/bf/p.wasm %s | FileCheck %s --check-prefix=COMPILE --allow-empty \
// RUN:   --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: cd %t/bf/run && %wasi-run %t/bf/p.wasm | FileCheck %s --match-full-lines --strict-whitespace
// RUN: ls %t/bf/run | FileCheck %s --check-prefix=LEFT --match-full-lines
// RUN: %zek -Xe -n -Fu%rtl-legacy -CTLEGACYEXCEPTIONS -FE%t/legacy -FU%t/legacy -o%t/legacy/p.wasm %s \
// RUN:   | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: cd %t/legacy/run && %wasi-run %t/legacy/p.wasm | FileCheck %s --match-full-lines --strict-whitespace
// RUN: ls %t/legacy/run | FileCheck %s --check-prefix=LEFT --match-full-lines
// COMPILE-NOT: not implemented
// LEFT:out.txt
// LEFT-NOT: {{.}}
{$mode objzek}
program file_frame_exc;

type
  EStop = class
  end;
  PRec = ^TRec;
  TRec = record
    tag: LongInt;
    data: file of Char;
    lines: array[1..2] of Text;
  end;
  PFill = ^TFill;
  TFill = array[1..SizeOf(TRec) div 4] of LongInt;

var
  i, first, later: LongInt;
  s: ShortString;
  t: Text;

procedure show;
begin
  Assign(t, 'out.txt');
  Reset(t);
  while not Eof(t) do
  begin
    ReadLn(t, s);
    WriteLn('  ', s);
  end;
  Close(t);
end;

procedure writeit(stop: Boolean);
var
  f: Text;
begin
  Assign(f, 'out.txt');
  Rewrite(f);
  WriteLn(f, 'line one');
  if stop then
    raise EStop.Create;
  WriteLn(f, 'line two');
end;

procedure handle_of(var h: LongInt);
var
  f: Text;
begin
  Rewrite(f);
  h := TextRec(f).Handle;
end;

procedure round(n: LongInt);
var
  f: Text;
  g: file of LongInt;
begin
  Rewrite(f);
  WriteLn(f, n);
  Rewrite(g);
  Write(g, n);
  if n mod 2 = 0 then
    raise EStop.Create;
end;

{ Inlined into its callers: its file is a local of each of them. }
procedure quiet; inline;
var
  f: Text;
begin
  Rewrite(f);
  WriteLn(f, 'not on the output either');
end;

{ Leaves the pattern of a closed file's mode word at every 16 bytes. }
procedure crowd;
var
  a: array[1..300] of LongInt;
  k: LongInt;
begin
  for k := 1 to 300 do
    if k mod 4 = 2 then
      a[k] := fmClosed
    else
      a[k] := 0;
end;

procedure host;
begin
  quiet;
end;

{ Inlined too: an exception leaves it with its files open, an exit with a
  named file written. }
procedure inlined_round(n: LongInt); inline;
var
  f: Text;
  g: file of LongInt;
begin
  Rewrite(f);
  WriteLn(f, n);
  Rewrite(g);
  Write(g, n);
  if n mod 2 = 0 then
    raise EStop.Create;
end;

procedure inlined_writeit(stop: Boolean); inline;
var
  f: Text;
begin
  Assign(f, 'out.txt');
  Rewrite(f);
  WriteLn(f, 'inlined one');
  if stop then
    raise EStop.Create;
  if not stop then
    Exit;
  WriteLn(f, 'not written');
end;

procedure inlined_rounds;
var
  i: LongInt;
begin
  for i := 1 to 3000 do
    try
      inlined_round(i);
    except
      on EStop do ;
    end;
end;

procedure heap;
var
  p: PRec;
  q: PFill;
  k: LongInt;
  c: Char;
begin
  New(q);
  for k := 1 to High(TFill) do
    q^[k] := fmOutput;
  Dispose(q);
  New(p);
  Rewrite(p^.data);
  Write(p^.data, 'Z');
  Reset(p^.data);
  Read(p^.data, c);
  Rewrite(p^.lines[2]);
  WriteLn(p^.lines[2], 'not on the output');
  Dispose(p);
  WriteLn('heap ', c);
end;

begin
  writeit(False);
  WriteLn('ended:');
  show;
  try
    writeit(True);
  except
    on EStop do
      WriteLn('left by an exception:');
  end;
  show;
  handle_of(first);
  for i := 1 to 3000 do
    try
      round(i);
    except
      on EStop do ;
    end;
  handle_of(later);
  WriteLn('same descriptor: ', first = later);
  heap;
  crowd;
  host;
  crowd;
  quiet;
  WriteLn('inlined');
  handle_of(first);
  inlined_rounds;
  handle_of(later);
  WriteLn('inlined, same descriptor: ', first = later);
  try
    inlined_writeit(True);
  except
    on EStop do
      WriteLn('inlined, left by an exception:');
  end;
  show;
  inlined_writeit(False);
  WriteLn('inlined, left by an exit:');
  show;
end.
// CHECK:ended:
// CHECK-NEXT:  line one
// CHECK-NEXT:  line two
// CHECK-NEXT:left by an exception:
// CHECK-NEXT:  line one
// CHECK-NEXT:same descriptor: TRUE
// CHECK-NEXT:heap Z
// CHECK-NEXT:inlined
// CHECK-NEXT:inlined, same descriptor: TRUE
// CHECK-NEXT:inlined, left by an exception:
// CHECK-NEXT:  inlined one
// CHECK-NEXT:inlined, left by an exit:
// CHECK-NEXT:  inlined one
// CHECK-NOT: {{.}}
