// In Delphi mode a record helper's method cannot use inherited: each use
// is reported, and the call is still read.
// RUN: not %zek -n -Fu%rtl %s 2>&1 | FileCheck %s
{$mode delphi}
program inhHelper;
type
  TRec = record
    x: Integer;
    procedure M;
  end;
  THelp = record helper for TRec
    procedure H;
  end;
procedure TRec.M; begin end;
procedure THelp.H;
begin
  // CHECK: inherited-record-helper.pp([[@LINE+1]],{{[0-9]+}}) Error: The use of "inherited" is not allowed in a record
  inherited;
  // CHECK-NEXT: inherited-record-helper.pp([[@LINE+1]],{{[0-9]+}}) Error: The use of "inherited" is not allowed in a record
  inherited M;
end;
// CHECK-NEXT: Fatal: There were 2 errors compiling module, stopping
begin
end.
