// The extended types of helpers: a record helper for a class or a simple
// type (4100), a type helper for a class reference or an old-style object
// (4120), a class helper whose parent helper extends an unrelated class
// (4101), and a class or type helper whose parent helper extends a simple
// type or a record (4101 naming that type); constructors without
// parameters and class methods that are not static in a record helper
// (3302, 3301).
// RUN: not %zek -n -Fu%rtl %s 2>&1 | FileCheck %s --implicit-check-not=Error:
{$mode objzek}
{$modeswitch advancedrecords}
{$modeswitch typehelpers}
program helpererrors;
type
  TRec = record x: Integer; end;
  TObj = object end;
  TBase = class end;
  TDerived = class(TBase) end;
  TOther = class end;
  TBaseRef = class of TBase;
  TBaseHelper = class helper for TBase end;
  TDerivedHelper = class helper(TBaseHelper) for TDerived end;
  // CHECK: class-helper-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: Derived class helper must extend a subclass of "TBase" or the class itself
  TWrong = class helper(TBaseHelper) for TOther end;
  TRecHelper = record helper for TRec end;
  // CHECK-NEXT: class-helper-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: Record type expected
  TForClass = record helper for TBase end;
  // CHECK-NEXT: class-helper-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: Record type expected
  TForInteger = record helper for Integer end;
  // CHECK-NEXT: class-helper-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: Type "TBaseRef" cannot be extended by a type helper
  TForRef = type helper for TBaseRef end;
  // CHECK-NEXT: class-helper-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: Type "TObj" cannot be extended by a type helper
  TForObject = type helper for TObj end;
  TIntHelper = type helper for Integer end;
  // CHECK-NEXT: class-helper-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: Derived class helper must extend a subclass of "LongInt" or the class itself
  TFromInt = class helper(TIntHelper) for TBase end;
  // CHECK-NEXT: class-helper-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: Derived class helper must extend a subclass of "TRec" or the class itself
  TFromRec = type helper(TRecHelper) for TBase end;
  TMembers = record helper for TRec
    // CHECK-NEXT: class-helper-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: Parameterless constructors are not allowed in records or record/type helpers
    constructor Create;
    constructor Make(a: Integer);
    // CHECK-NEXT: class-helper-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: Class methods must be static in records
    class procedure P;
    class procedure S; static;
  end;
constructor TMembers.Create; begin end;
constructor TMembers.Make(a: Integer); begin end;
class procedure TMembers.P; begin end;
class procedure TMembers.S; begin end;
// CHECK-NEXT: Fatal: There were 9 errors compiling module, stopping
begin
end.
