// The default array property of a class: a second one gives 3110, and
// "default;" on a property without parameters gives 3111.
// RUN: not %zek -n -Fu%rtl %s 2>&1 | FileCheck %s
{$mode objzek}
program propertyclassdefault;
type
  TList = class
  private
    FX: Integer;
    function Get(i: Integer): Integer;
  public
    property Items[i: Integer]: Integer read Get; default;
    // CHECK: property-class-default.pp([[@LINE+1]],{{[0-9]+}}) Error: Only one default property is allowed
    property Again[i: Integer]: Integer read Get; default;
  end;
  TPlain = class
  private
    FX: Integer;
  public
    // CHECK-NEXT: property-class-default.pp([[@LINE+1]],{{[0-9]+}}) Error: The default property must be an array property
    property X: Integer read FX; default;
  end;
function TList.Get(i: Integer): Integer; begin Result := i; end;
// CHECK-NEXT: Fatal: There were 2 errors compiling module, stopping
begin
end.
