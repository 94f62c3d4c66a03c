// Function-reference types declared "of object" or "is nested", captures
// of what cannot be captured, and nested routine variables assigned to
// function references are reported, and the declarations after them are
// still read.
// RUN: not %zek -n -Fu%rtl %s 2>&1 | FileCheck %s
{$mode objzek}{$modeswitch functionreferences}{$modeswitch anonymousfunctions}
{$modeswitch nestedprocvars}
program funcreferr;
type
  // CHECK: funcref-errors.pp([[@LINE+1]],3) Error: Subroutine references cannot be declared as "of object" or "is nested", they can always refer to any kind of subroutine
  TOb = reference to procedure of object;
  // CHECK-NEXT: funcref-errors.pp([[@LINE+1]],3) Error: Subroutine references cannot be declared as "of object" or "is nested", they can always refer to any kind of subroutine
  TNe = reference to procedure is nested;
  TF = reference to function: LongInt;
  TNP = procedure is nested;
  TP = reference to procedure;

function Q(var v: LongInt; out o: LongInt; a: array of LongInt): LongInt;
var f: TF;
begin
  f := function: LongInt
    begin
      // CHECK-NEXT: funcref-errors.pp([[@LINE+4]],17) Error: Symbol "v" can not be captured
      // CHECK-NEXT: funcref-errors.pp([[@LINE+3]],21) Error: Symbol "o" can not be captured
      // CHECK-NEXT: funcref-errors.pp([[@LINE+2]],25) Error: Symbol "a" can not be captured
      // CHECK-NEXT: funcref-errors.pp([[@LINE+1]],33) Error: Symbol "result" can not be captured
      Result := v + o + a[0] + Q;
    end;
  Q := 0;
end;

procedure R;
var n: TNP; p: TP;
  procedure Inner; begin end;
begin
  n := @Inner;
  // CHECK-NEXT: funcref-errors.pp([[@LINE+1]],8) Error: A nested function variable can not be assigned to a function reference.
  p := n;
end;

begin
end.
// CHECK-NEXT: Fatal: There were 7 errors compiling module, stopping
