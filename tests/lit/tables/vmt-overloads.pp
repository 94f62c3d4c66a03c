// Overloads of virtual methods.  Outside the default mode, a virtual
// method with the name of an earlier virtual method of the same class
// needs "overload" on both: the error comes once, and a later method of
// that name takes the directive over from the earlier ones.  Two
// overloads where one overrides: the other keeps a slot of its own, and
// nothing is hidden.  In the default mode overloads need no directive.
// RUN: rm -rf %t && mkdir -p %t
// RUN: not %zek -vwnh -FE%t -FU%t %s 2>&1 | FileCheck %s --implicit-check-not=Warning --implicit-check-not=Error
// RUN: sed -e 's/{$mode delphi}/{$mode objzek}/' %s > %t/objzek.pp
// RUN: %zek -vwnh -FE%t -FU%t %t/objzek.pp 2>&1 | FileCheck %s --allow-empty --check-prefix=DEFAULT --implicit-check-not=Warning --implicit-check-not=Error
// DEFAULT-NOT: not implemented
{$mode delphi}
program vmtoverloads;
type
  TBase = class
    procedure Put(a: LongInt); overload; virtual;
    procedure Put(const s: AnsiString); overload; virtual;
  end;

  TMixed = class
    procedure Get(a: LongInt); virtual;
    // CHECK: vmt-overloads.pp([[@LINE+1]],15) Error: Not all declarations of "Get" are declared with OVERLOAD
    procedure Get(const s: AnsiString); overload; virtual;
    procedure Get(a, b: LongInt); virtual;
  end;

  TDerived = class(TBase)
    procedure Put(a: LongInt); override;
    procedure Put(d: Double); overload; virtual;
  end;

procedure TBase.Put(a: LongInt); begin end;
procedure TBase.Put(const s: AnsiString); begin end;
procedure TMixed.Get(a: LongInt); begin end;
procedure TMixed.Get(const s: AnsiString); begin end;
procedure TMixed.Get(a, b: LongInt); begin end;
procedure TDerived.Put(a: LongInt); begin end;
procedure TDerived.Put(d: Double); begin end;

begin
end.
