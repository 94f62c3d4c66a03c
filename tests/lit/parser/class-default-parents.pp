// Default parents: a class without parent descends from TObject, an
// interface from IUnknown; an interface whose parent is a CORBA interface
// is CORBA itself, so it does not convert to IUnknown and takes any GUID
// text.  A class may be declared
// without a body: "EMyError = class(Exception);".
// RUN: not %zek -n -Fu%rtl %s 2>&1 | FileCheck %s --implicit-check-not=Error:
{$mode objzek}
program defaultparents;
type
  TA = class end;
  Exception = class end;
  EMyError = class(Exception);
  EOther = class(EMyError);
  IFoo = interface end;
  {$interfaces corba}
  ICorba = interface end;
  {$interfaces com}
  IChild = interface(ICorba) ['any text'] end;
var
  o: TObject;
  a: TA;
  e: Exception;
  m: EOther;
  u: IUnknown;
  f: IFoo;
  c: IChild;
begin
  o := a;
  a.Free;
  m := EOther.Create;
  e := m;
  u := f;
  // CHECK: class-default-parents.pp([[@LINE+1]],{{[0-9]+}}) Error: Incompatible types: got "IChild" expected "IUnknown"
  u := c;
  // CHECK-NEXT: Fatal: There were 1 errors compiling module, stopping
end.
