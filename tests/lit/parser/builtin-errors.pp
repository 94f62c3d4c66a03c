// The faults of built-in routines: each is reported, leaves an error node
// or an exit without value, and the statements after it are still read.
// RUN: not %zek %s 2>&1 | FileCheck %s
program builtinerrors;
type
  PNode = ^TNode;
  // CHECK: builtin-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: Type "TNode" is not completely defined
  TBytes = array[0..SizeOf(PNode^)] of Byte;
  TNode = record next: PNode; end;
var
  arr: array[1..3] of LongInt;
  i: LongInt;

procedure p;
begin
  // CHECK-NEXT: builtin-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: Procedures cannot return a value
  Exit(1);
  Exit();
end;

function f(x: LongInt): LongInt;
begin
  Exit(x);
end;

begin
  // CHECK-NEXT: builtin-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: SLICE cannot be used outside of parameter list
  Slice(arr, 2);
  // CHECK-NEXT: builtin-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: Illegal parameter list
  if Assigned(arr) then;
  // CHECK-NEXT: builtin-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: Class identifier expected
  if TypeOf(i) = nil then;
  // Leave and Cycle are words of Mac Pascal only; the name is shown as
  // written, also before a word.
  // CHECK-NEXT: builtin-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: Identifier not found "LEAVE"
  while i < 3 do LEAVE;
  // CHECK-NEXT: builtin-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: Identifier not found "Cycle"
  while i < 3 do begin Cycle end;
  i := f(2);
  // CHECK-NEXT: Fatal: There were 7 errors compiling module, stopping
end.
