// FAIL is a keyword in a constructor's body, also in the routines nested
// in it.  Outside a constructor, and in a record constructor, which has no
// instance to release, it is error 3051 and the compile goes on without an
// internal error.
// RUN: not %zek -n -Fu%rtl %s 2>&1 | FileCheck %s --implicit-check-not=Error --implicit-check-not="Internal error"
{$mode objzek}{$modeswitch advancedrecords}
program failing;
type
  R = record
    a: LongInt;
    constructor Make(x: LongInt);
  end;

constructor R.Make(x: LongInt);

  procedure Inner;
  begin
    // CHECK: fail-statement.pp([[@LINE+1]],5) Error: FAIL can be used in constructors only
    fail
  end;

begin
  // CHECK-NEXT: fail-statement.pp([[@LINE+1]],3) Error: FAIL can be used in constructors only
  fail
end;

begin
end.
// CHECK-NEXT: Fatal: There were 2 errors compiling module, stopping
