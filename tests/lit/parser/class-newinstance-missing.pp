// A class whose NewInstance is hidden by a field has no method to make its
// instances with: its constructor's entry code reports it.
// RUN: not %zek -n -Fu%rtl %s 2>&1 | FileCheck %s
{$mode delphi}
program nonew;
type
  TA = class
  public
    NewInstance: Integer;
    constructor Create;
  end;
// CHECK: class-newinstance-missing.pp([[@LINE+1]],{{[0-9]+}}) Error: No suitable NewInstance method for class instance creation found
constructor TA.Create; begin end;
// CHECK-NEXT: Fatal: There were 1 errors compiling module, stopping
begin
end.
