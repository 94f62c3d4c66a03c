// Properties of a dispatch interface are read and written through
// dispatch calls; a READONLY property has no setter and a WRITEONLY one no
// getter (3059).
// RUN: not %zek -n -Fu%rtl %s 2>&1 | FileCheck %s --implicit-check-not=Error:
{$mode objzek}
program dispprops;
type
  TDisp = dispinterface ['{00000000-0000-0000-C000-000000000049}']
    property Count: OleVariant readonly dispid 2;
    property Data: OleVariant writeonly dispid 3;
    property Name: OleVariant;
  end;
var
  d: TDisp;
  o: OleVariant;
begin
  o := d.Count;
  d.Data := o;
  d.Name := d.Name;
  // CHECK: property-dispinterface.pp([[@LINE+1]],{{[0-9]+}}) Error: No member is provided to access property
  d.Count := o;
  // CHECK-NEXT: property-dispinterface.pp([[@LINE+1]],{{[0-9]+}}) Error: No member is provided to access property
  o := d.Data;
  // CHECK-NEXT: Fatal: There were 2 errors compiling module, stopping
end.
