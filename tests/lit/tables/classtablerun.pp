// Virtual calls, inherited calls, class names, parents and instance sizes
// read from the class tables, and an old-style object's virtual method
// called through its table.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -Xe -FE%t -FU%t -o%t/p.wasm %s | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: %wasi-run %t/p.wasm | FileCheck %s --match-full-lines
// COMPILE-NOT: not implemented
// CHECK:      base 1
// CHECK-NEXT: derived 2
// CHECK-NEXT: base 2
// CHECK-NEXT: TDerived TBase TObject
// CHECK-NEXT: size grows: TRUE
// CHECK-NEXT: counter 1
{$mode objzek}
program classtablerun;
type
  TBase = class
    a: LongInt;
    procedure Show(n: LongInt); virtual;
  end;
  TDerived = class(TBase)
    b, c: LongInt;
    procedure Show(n: LongInt); override;
  end;
  TCounter = object
    n: LongInt;
    constructor Init;
    procedure Step; virtual;
  end;
procedure TBase.Show(n: LongInt); begin WriteLn('base ', n); end;
procedure TDerived.Show(n: LongInt); begin WriteLn('derived ', n); inherited Show(n); end;
constructor TCounter.Init; begin n := 0; end;
procedure TCounter.Step; begin Inc(n); end;
var
  x: TBase;
  t: TCounter;
  p: ^TCounter;
begin
  x := TBase.Create;
  x.Show(1);
  x.Free;
  x := TDerived.Create;
  x.Show(2);
  WriteLn(x.ClassName, ' ', x.ClassParent.ClassName, ' ', x.ClassParent.ClassParent.ClassName);
  WriteLn('size grows: ', TDerived.InstanceSize > TBase.InstanceSize);
  x.Free;
  t.Init;
  p := @t;
  p^.Step;
  WriteLn('counter ', t.n);
end.
