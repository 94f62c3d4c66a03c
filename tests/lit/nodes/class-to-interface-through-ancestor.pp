// A class converts to an interface that only an ancestor implements, both
// as an assignment and as an argument; a class that implements nothing
// (alone or through its ancestors) still does not.
// RUN: not %zek -n -Fu%rtl %s 2>&1 | FileCheck %s --implicit-check-not=Error:
{$mode objzek}
program ancestorintf;
type
  IGreeter = interface ['{6F0A2C51-1D2B-4A59-9B0E-3C1D2E4F5A6B}']
    procedure Greet;
  end;
  TGreeter = class(TInterfacedObject, IGreeter)
    procedure Greet;
  end;
  TLoud = class(TGreeter) end;
  TLouder = class(TLoud) end;
  TPlain = class(TObject) end;

procedure TGreeter.Greet; begin end;

procedure take(g: IGreeter); begin end;

var
  g: IGreeter;
begin
  g := TLoud.Create;
  take(TLouder.Create);
  // CHECK: class-to-interface-through-ancestor.pp([[@LINE+1]],{{[0-9]+}}) Error: Incompatible types: got "TPlain" expected "IGreeter"
  g := TPlain.Create;
end.
