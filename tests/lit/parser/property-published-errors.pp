// Published properties of a class compiled with {$M+}: an ordinal one is
// published; an array property, a record, a pointer, a class property and
// (outside Delphi mode) an enumeration with gaps cannot be (3134).
// RUN: not %zek -n -Fu%rtl %s 2>&1 | FileCheck %s --implicit-check-not=Error:
{$mode objzek}
program publishederrors;
type
  TGaps = (g1 = 1, g5 = 5);
  TRecX = record a: Integer; end;
  {$M+}
  TPub = class
  private
    FX: Integer;
    FR: TRecX;
    FP: Pointer;
    FG: TGaps;
    class var FC: Integer;
    function GetItem(i: Integer): Integer;
  published
    property X: Integer read FX;
    // CHECK: property-published-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: This kind of property cannot be published
    property Items[i: Integer]: Integer read GetItem;
    // CHECK-NEXT: property-published-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: This kind of property cannot be published
    property R: TRecX read FR;
    // CHECK-NEXT: property-published-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: This kind of property cannot be published
    property P: Pointer read FP;
    // CHECK-NEXT: property-published-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: This kind of property cannot be published
    class property C: Integer read FC;
    // CHECK-NEXT: property-published-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: This kind of property cannot be published
    property G: TGaps read FG;
  end;
  {$M-}
function TPub.GetItem(i: Integer): Integer; begin GetItem := i; end;
// CHECK-NEXT: Fatal: There were 5 errors compiling module, stopping
begin
end.
