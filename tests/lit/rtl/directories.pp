// MkDir, ChDir, RmDir and GetDir in the directory the host preopens as
// ".": relative names follow the current directory, ".." steps back, a
// name starting with "/" starts at the top directory that GetDir calls
// "/"; failures set IOResult under {$I-} and stop the program under {$I+}.
// RUN: rm -rf %t && mkdir -p %t/run
// RUN: %zek -Xe -FE%t -FU%t %s | FileCheck %s --check-prefix=COMPILE --allow-empty \
// RUN:   --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: cd %t/run && %wasi-run %t/directories.wasm | FileCheck %s --match-full-lines
// RUN: cd %t/run && find . | sort | FileCheck %s --check-prefix=TREE --match-full-lines \
// RUN:   --implicit-check-not=box
// RUN: cd %t/run && not %wasi-run %t/directories.wasm fail 2>&1 | FileCheck %s --check-prefix=FAIL
// COMPILE-NOT: not implemented
{$mode objzek}{$H+}
program directories;
var
  t: Text;
  d: AnsiString;
  s: ShortString;
  code: Word;

procedure Put(const name, line: string);
begin
  Assign(t, name);
  Rewrite(t);
  WriteLn(t, line);
  Close(t);
end;

function Get(const name: string): string;
begin
  Assign(t, name);
  {$I-}
  Reset(t);
  {$I+}
  if IOResult <> 0 then
    Exit('(missing)');
  ReadLn(t, Result);
  Close(t);
end;

procedure Report(const what: string);
begin
  code := IOResult;
  WriteLn(what, ': ', code);
end;

begin
  if ParamCount > 0 then
  begin
    // FAIL: before
    WriteLn('before');
    MkDir('kept/none/deeper');
    // FAIL-NOT: after
    // FAIL: Runtime error 3
    WriteLn('after');
  end;
  GetDir(0, d);
  GetDir(0, s);
  // CHECK: top: / /
  WriteLn('top: ', d, ' ', s);
  MkDir('box');
  MkDir('box/inner');
  ChDir('box');
  GetDir(0, d);
  // CHECK-NEXT: in: /box
  WriteLn('in: ', d);
  Put('a.txt', 'in box');
  ChDir('inner');
  GetDir(0, s);
  // CHECK-NEXT: in: /box/inner
  WriteLn('in: ', s);
  Put('../b.txt', 'beside a');
  Put('c.txt', 'deep');
  // CHECK-NEXT: read: in box, deep, beside a
  WriteLn('read: ', Get('../a.txt'), ', ', Get('c.txt'), ', ', Get('/box/b.txt'));
  ChDir('../..');
  GetDir(0, d);
  // CHECK-NEXT: back: /
  WriteLn('back: ', d);
  // CHECK-NEXT: read: in box, deep, (missing)
  WriteLn('read: ', Get('box/a.txt'), ', ', Get('box/./inner//c.txt'), ', ', Get('a.txt'));
  ChDir('/box/inner');
  GetDir(0, d);
  // CHECK-NEXT: absolute: /box/inner
  WriteLn('absolute: ', d);
  ChDir('/');

  {$I-}
  ChDir('nowhere');
  // CHECK-NEXT: chdir nowhere: 3
  Report('chdir nowhere');
  ChDir('..');
  // CHECK-NEXT: chdir above the top: 3
  Report('chdir above the top');
  ChDir('box/a.txt');
  // CHECK-NEXT: chdir to a file: 3
  Report('chdir to a file');
  MkDir('box');
  // CHECK-NEXT: mkdir again: 5
  Report('mkdir again');
  MkDir('ghost/inner');
  // CHECK-NEXT: mkdir below a missing one: 3
  Report('mkdir below a missing one');
  RmDir('box');
  // CHECK-NEXT: rmdir of a full one: 5
  Report('rmdir of a full one');
  RmDir('ghost');
  // CHECK-NEXT: rmdir of a missing one: 3
  Report('rmdir of a missing one');
  RmDir('.');
  // CHECK-NEXT: rmdir of the current one: 16
  Report('rmdir of the current one');
  MkDir('');
  // CHECK-NEXT: mkdir of no name: 3
  Report('mkdir of no name');
  RmDir('');
  // CHECK-NEXT: rmdir of no name: 3
  Report('rmdir of no name');
  RmDir('/..');
  // CHECK-NEXT: rmdir above the top: 3
  Report('rmdir above the top');
  {$I+}
  GetDir(0, d);
  // CHECK-NEXT: still: /
  WriteLn('still: ', d);

  Assign(t, 'box/inner/c.txt');
  Erase(t);
  Assign(t, 'box/b.txt');
  Erase(t);
  Assign(t, 'box/a.txt');
  Erase(t);
  RmDir('box/inner');
  RmDir('box');
  MkDir('kept');
  Put('kept/note.txt', 'kept');
  // CHECK-NEXT: done
  WriteLn('done');
end.
// TREE: .
// TREE-NEXT: ./kept
// TREE-NEXT: ./kept/note.txt
