// The errors of property declarations in advanced records; each is
// reported and the members after it are still read.
// RUN: not %zek -n -Fu%rtl %s 2>&1 | FileCheck %s
{$mode objzek}{$modeswitch advancedrecords}
program propertyerrors;
type
  TR = record
  private
    FX: Integer;
    FB: Byte;
    function Get(i: Integer): Integer;
    function GetOther(i: Integer): Integer;
  public
    property Items[i: Integer]: Integer read Get; default;
    // CHECK: property-record-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: Only one default property is allowed
    property Other[i: Integer]: Integer read GetOther; default;
    // CHECK-NEXT: property-record-errors.pp([[@LINE+2]],{{[0-9]+}}) Error: Only one default property is allowed
    // CHECK-NEXT: property-record-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: The default property must be an array property
    property Plain: Integer read FX; default;
    // CHECK-NEXT: property-record-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: Unknown class field or method identifier "Nothing"
    property Missing: Integer read Nothing;
    // CHECK-NEXT: property-record-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: Illegal qualifier
    property NotArray: Integer read FX[1];
    // CHECK-NEXT: property-record-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: Record or object type expected
    property NotRecord: Integer read FX.Y;
    // CHECK-NEXT: property-record-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: Illegal symbol for property access
    property WrongResult: Byte read Get;
    // CHECK-NEXT: property-record-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: Incompatible types: got "Byte" expected "LongInt"
    property WrongField: Integer read FB;
    // CHECK-NEXT: property-record-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: Illegal symbol for property access
    property FieldWithParams[i: Integer]: Integer read FX;
  end;
function TR.Get(i: Integer): Integer; begin Result := i; end;
function TR.GetOther(i: Integer): Integer; begin Result := i; end;
var
  r: TR;
  n: Integer;
begin
  // CHECK-NEXT: property-record-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: No member is provided to access property
  r.Items[1] := 2;
  // CHECK-NEXT: Fatal: There were 10 errors compiling module, stopping
end.
