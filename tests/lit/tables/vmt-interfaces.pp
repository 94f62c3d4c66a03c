// The routines that implement an interface: a method the class lacks is
// an error at the class's declaration, naming the interface method; a
// method resolution clause names the implementing routine; a routine of
// the parent class implements too; an interface implemented by delegation
// needs no routines of the class.
// RUN: not %zek -vwnh %s 2>&1 | FileCheck %s --implicit-check-not=Warning --implicit-check-not=Error
{$mode objzek}
program vmtinterfaces;
type
  IShape = interface
    function Area: LongInt;
    procedure Scale(factor: LongInt);
  end;

  TBase = class(TInterfacedObject)
    function Area: LongInt;
  end;

  // CHECK: vmt-interfaces.pp([[@LINE+1]],3) Error: No matching implementation for interface method "Scale(LongInt);" found
  TMissing = class(TInterfacedObject, IShape)
    function Area: LongInt;
  end;

  // The wrong parameter type does not implement.
  // CHECK: vmt-interfaces.pp([[@LINE+1]],3) Error: No matching implementation for interface method "Scale(LongInt);" found
  TWrongType = class(TBase, IShape)
    procedure Scale(factor: Double);
  end;

  TRenamed = class(TBase, IShape)
    procedure IShape.Scale = Resize;
    procedure Resize(factor: LongInt);
  end;

  TDelegating = class(TInterfacedObject, IShape)
    FShape: IShape;
    property Shape: IShape read FShape implements IShape;
  end;

function TBase.Area: LongInt; begin Area := 0; end;
function TMissing.Area: LongInt; begin Area := 0; end;
procedure TWrongType.Scale(factor: Double); begin end;
procedure TRenamed.Resize(factor: LongInt); begin end;

begin
end.
