// The property errors that need classes: DEFAULT values, STORED and
// IMPLEMENTS; an overriding declaration of an inherited property is
// accepted.
// RUN: not %zek -n -Fu%rtl %s 2>&1 | FileCheck %s
{$mode objzek}
program propertyclasserrors;
type
  IBar = interface
  end;
  TFoo = class
  end;
  TBase = class(TInterfacedObject)
  private
    FX: Integer;
    FS: string;
    FFoo: TFoo;
    function IsStored: Integer;
  public
    property X: Integer read FX write FX default 5;
    // CHECK: property-class-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: Range check error while evaluating constants (5000000000 must be between -2147483648 and 4294967295)
    property Big: Integer read FX default 5000000000;
    // CHECK-NEXT: property-class-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: Property cannot have a default value
    property S: string read FS default 'a';
    // CHECK-NEXT: property-class-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: This symbol isn't allowed as storage symbol
    property Y: Integer read FX stored IsStored;
  end;
  TDerived = class(TBase, IBar)
  private
    FFoo2: TFoo;
  public
    property X;
    // CHECK-NEXT: property-class-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: Class "TFoo" does not implement interface "IBar"
    property Foo: TFoo read FFoo2 implements IBar;
  end;
  TWrite = class(TInterfacedObject, IBar)
  private
    FB: IBar;
  public
    // CHECK-NEXT: property-class-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: Implements-property must not have write-specifier
    property B: IBar read FB write FB implements IBar;
  end;
function TBase.IsStored: Integer; begin Result := 0; end;
// CHECK-NEXT: Fatal: There were 5 errors compiling module, stopping
begin
end.
