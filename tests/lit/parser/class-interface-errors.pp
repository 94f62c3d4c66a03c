// Interface GUIDs and parents: a text that is no GUID on a COM interface
// or a dispatch interface (3165; a CORBA interface takes any text), a GUID
// that is no string (3203), a parent of a dispatch interface (3216); what a
// class may implement: an interface twice (5002), an interface declared
// only forward (3298); a class still forward as a parent (3115); a class
// with an object as parent and the reverse (3093).
// RUN: not %zek -n -Fu%rtl %s 2>&1 | FileCheck %s --implicit-check-not=Error:
{$mode objzek}
program interfaceerrors;
type
  IGood = interface ['{00000000-0000-0000-C000-000000000047}'] end;
  // CHECK: class-interface-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: Improper GUID syntax
  IBadCom = interface ['not a guid'] end;
  // CHECK-NEXT: class-interface-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: Improper GUID syntax
  TBadDisp = dispinterface ['{12'] end;
  // CHECK-NEXT: class-interface-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: A DISPINTERFACE cannot have a parent class
  TDispParent = dispinterface(IGood) ['{00000000-0000-0000-C000-000000000048}'] end;
  // CHECK-NEXT: class-interface-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: Illegal expression
  INumber = interface [1] end;
  {$interfaces corba}
  ICorba = interface ['any text at all'] end;
  {$interfaces com}
  IFwd = interface;
  // CHECK-NEXT: class-interface-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: Duplicate identifier "IGOOD"
  TTwice = class(TInterfacedObject, IGood, IGood) end;
  // CHECK-NEXT: class-interface-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: Forward declaration "IFwd" must be resolved before a class can conform to or implement it
  TFwdImpl = class(TObject, IFwd) end;
  TFwdClass = class;
  // CHECK-NEXT: class-interface-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: Forward declaration of class "TFwdClass" must be resolved here to use the class as ancestor
  TFromFwd = class(TFwdClass) end;
  TFwdClass = class end;
  IFwd = interface end;
  TObj = object end;
  TCls = class end;
  // CHECK-NEXT: class-interface-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: The mix of different kind of objects (class, object, interface, etc) isn't allowed
  TClassOfObject = class(TObj) end;
  // CHECK-NEXT: class-interface-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: The mix of different kind of objects (class, object, interface, etc) isn't allowed
  TObjectOfClass = object(TCls) end;
// CHECK-NEXT: Fatal: There were 9 errors compiling module, stopping
begin
end.
