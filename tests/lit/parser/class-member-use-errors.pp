// What a class reference, a type name or a class method may not reach:
// Self in a static class method (5000), a field in a class method (3054),
// an instance method, field or property through the class name (3053, a
// method call also 3054 from the call's check), a method of an old-style
// object through its type from outside it (3349); creating an instance of
// an abstract class is a warning (4122).
// RUN: not %zek -n -Fu%rtl -vw %s 2>&1 | FileCheck %s
{$mode objzek}
program classmemberuse;
type
  TA = class
    FX: Integer;
    procedure M;
    property X: Integer read FX;
    class function Twice: SizeInt; static;
    class procedure Bad;
  end;
  TAbs = class abstract
  end;
  TObj = object
    procedure P;
  end;
procedure TA.M; begin end;
class function TA.Twice: SizeInt;
begin
  // CHECK: class-member-use-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: Identifier not found "Self"
  Twice := Self.InstanceSize;
end;
class procedure TA.Bad;
begin
  // CHECK-NEXT: class-member-use-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: Only class methods, class properties and class variables can be accessed in class methods
  FX := 1;
end;
procedure TObj.P; begin end;
var
  i: Integer;
  b: TAbs;
begin
  // CHECK-NEXT: class-member-use-errors.pp([[@LINE+2]],{{[0-9]+}}) Error: Only class methods, class properties and class variables can be accessed in class methods
  // CHECK-NEXT: class-member-use-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: Only class methods, class properties and class variables can be referred with class references
  TA.M;
  // CHECK-NEXT: class-member-use-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: Only class methods, class properties and class variables can be referred with class references
  i := TA.FX;
  // CHECK-NEXT: class-member-use-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: Only class methods, class properties and class variables can be referred with class references
  i := TA.X;
  // CHECK-NEXT: class-member-use-errors.pp([[@LINE+1]],{{[0-9]+}}) Warning: Creating an instance of abstract class "TAbs"
  b := TAbs.Create;
  // CHECK: class-member-use-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: Only static methods and static variables can be referenced through an object type
  TObj.P;
  // CHECK-NEXT: Fatal: There were 8 errors compiling module, stopping
end.
