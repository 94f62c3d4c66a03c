// A specialised interface named in a method resolution clause must exist:
// a specialisation never made is 4098, an unknown type argument 5000, an
// argument that is no type 4003; a specialisation the class does not
// implement, and an unknown generic, are 3169 alone.
// RUN: not %zek -n -Fu%rtl %s 2>&1 | FileCheck %s --implicit-check-not=Error:
{$mode delphi}
program genintferr;
const
  K = 3;
type
  IFoo<T> = interface
    procedure Bar;
  end;
  TWordFoo = IFoo<Word>;
  TC = class(TInterfacedObject, IFoo<Integer>)
    // CHECK: generic-interface-method-resolution-errors.pp([[@LINE+2]],15) Error: Generic declaration of "IFoo<Byte>" differs from previous declaration
    // CHECK-NEXT: generic-interface-method-resolution-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: Interface identifier expected
    procedure IFoo<Byte>.Bar = Baz;
    // CHECK-NEXT: generic-interface-method-resolution-errors.pp([[@LINE+2]],20) Error: Identifier not found "TUnknown"
    // CHECK-NEXT: generic-interface-method-resolution-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: Interface identifier expected
    procedure IFoo<TUnknown>.Bar = Baz;
    // CHECK-NEXT: generic-interface-method-resolution-errors.pp([[@LINE+2]],20) Error: Type identifier expected
    // CHECK-NEXT: generic-interface-method-resolution-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: Interface identifier expected
    procedure IFoo<K>.Bar = Baz;
    // CHECK-NEXT: generic-interface-method-resolution-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: Interface identifier expected
    procedure IFoo<Word>.Bar = Baz;
    // CHECK-NEXT: generic-interface-method-resolution-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: Interface identifier expected
    procedure IBar<Integer>.Bar = Baz;
    procedure Bar;
    procedure Baz;
  end;

procedure TC.Bar; begin end;
procedure TC.Baz; begin end;

begin
end.
