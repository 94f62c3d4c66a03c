// The declaration errors of class and interface types; each is reported
// and the declarations after it are still read.
// RUN: not %zek -n -Fu%rtl %s 2>&1 | FileCheck %s
{$mode objzek}
program classdecl;
type
  TS = class sealed end;
  // CHECK: class-declarations.pp([[@LINE+1]],{{[0-9]+}}) Error: Cannot create a descendant of the sealed class "TS"
  TD = class(TS) end;
  // CHECK-NEXT: class-declarations.pp([[@LINE+1]],{{[0-9]+}}) Error: ABSTRACT and SEALED conflict
  TAS = class abstract sealed end;
  TB = class;
  // CHECK-NEXT: class-declarations.pp([[@LINE+1]],{{[0-9]+}}) Error: Duplicate forward type declaration: TB
  TB = class;
  TB = class end;
  // CHECK-NEXT: class-declarations.pp([[@LINE+1]],{{[0-9]+}}) Error: Fields cannot appear after a method or property definition, start a new visibility section first
  TF = class procedure P; x: LongInt; end;
  // CHECK-NEXT: class-declarations.pp([[@LINE+1]],{{[0-9]+}}) Error: Only one class constructor can be declared in class: "TC"
  TC = class class constructor A; class constructor B; end;
  // CHECK-NEXT: class-declarations.pp([[@LINE+1]],{{[0-9]+}}) Error: A DISPINTERFACE needs a guid
  TDI = dispinterface end;
  TRec = record end;
  // CHECK-NEXT: class-declarations.pp([[@LINE+1]],{{[0-9]+}}) Error: Class type expected, but got "TRec"
  TH = class helper for TRec end;
  TX = class;
  // CHECK-NEXT: class-declarations.pp([[@LINE+2]],{{[0-9]+}}) Error: Forward type definition does not match
  // CHECK-NEXT: class-declarations.pp([[@LINE+1]],{{[0-9]+}}) Error: The interface type of the forward declaration and the declared interface type do not match for interface TX
  TX = interface end;
procedure TF.P; begin end;
class constructor TC.A; begin end;
// CHECK-NEXT: Fatal: There were 9 errors compiling module, stopping
begin
end.
