// The misuses of inherited: each is reported and the statements after it
// are still read.
// RUN: not %zek -n -Fu%rtl %s 2>&1 | FileCheck %s
{$mode objzek}{$modeswitch advancedrecords}
program inhErrors;
type
  TA = class
    x: LongInt;
    procedure P;
  end;
  TB = class(TA)
    procedure P;
  end;
  TR = record
    procedure Q;
  end;
procedure TA.P; begin end;
procedure TB.P;
begin
  // CHECK: inherited-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: Method identifier expected
  inherited x;
  // CHECK-NEXT: inherited-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: Identifier idents no member "Nope"
  inherited Nope(1, 2);
  inherited P;
end;
procedure TR.Q;
begin
  // CHECK-NEXT: inherited-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: The use of "inherited" is not allowed in a record
  inherited;
  // CHECK-NEXT: inherited-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: The use of "inherited" is not allowed in a record
  inherited Q;
end;
procedure Plain(a: LongInt);
begin
  // CHECK-NEXT: inherited-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: Methods can be only in other methods called direct with type identifier of the class
  inherited Plain(a);
  // CHECK-NEXT: inherited-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: Methods can be only in other methods called direct with type identifier of the class
  inherited;
end;
// CHECK-NEXT: Fatal: There were 6 errors compiling module, stopping
begin
end.
