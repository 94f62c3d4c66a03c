// The member loop's errors: visibility keywords in an interface (3172),
// "strict" without "private" or "protected" (3214), fields in an interface
// or, outside "class var", in a helper (3173), "threadvar" without "class"
// (3348), a published section without {$M+} (3114; with it, a published
// field of a class compiled with {$M+} is accepted), a second destructor (note 3020), a
// destructor with parameters (3052), and a class declared in a routine
// (3021).
// RUN: not %zek -n -Fu%rtl -vn %s 2>&1 | FileCheck %s --implicit-check-not=Error:
{$mode objzek}
program membererrors;
type
  IFoo = interface
    // CHECK: class-member-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: Access specifiers cannot be used in INTERFACEs and OBJCPROTOCOLs
    private
    // CHECK-NEXT: class-member-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: Access specifiers cannot be used in INTERFACEs and OBJCPROTOCOLs
    strict protected
    // CHECK-NEXT: class-member-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: An interface, helper or Objective-C protocol or category cannot contain fields
    x: Integer;
  end;
  TStrict = class
    // CHECK-NEXT: class-member-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: Protected or private expected
    strict public
    strict private
    y: Integer;
  end;
  TThread = class
    // CHECK-NEXT: class-member-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: Thread variables inside classes or records must be class variables
    threadvar t: Integer;
    class threadvar ct: Integer;
  end;
  {$M+}
  TPersistent = class end;
  {$M-}
  TUnpublished = class
  published
    // CHECK-NEXT: class-member-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: The class cannot have a published section, use the {$M+} switch
    z: TPersistent;
    // CHECK-NEXT: class-member-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: The class cannot have a published section, use the {$M+} switch
    procedure Q;
  end;
  {$M+}
  TPublished = class
  published
    z: TPersistent;
    procedure Q;
  end;
  {$M-}
  TDestructors = class
    destructor Destroy; override;
    // CHECK-NEXT: class-member-errors.pp([[@LINE+1]],{{[0-9]+}}) Note: Class should have one destructor only
    destructor Done;
    // CHECK-NEXT: class-member-errors.pp([[@LINE+2]],{{[0-9]+}}) Note: Class should have one destructor only
    // CHECK-NEXT: class-member-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: Destructors cannot have parameters
    destructor Other(x: Integer);
  end;
  THelper = class helper for TObject
    // CHECK-NEXT: class-member-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: An interface, helper or Objective-C protocol or category cannot contain fields
    f: Integer;
    class var cf: Integer;
  end;
procedure TUnpublished.Q; begin end;
procedure TPublished.Q; begin end;
destructor TDestructors.Destroy; begin end;
destructor TDestructors.Done; begin end;
destructor TDestructors.Other(x: Integer); begin end;
procedure Local;
type
  // CHECK-NEXT: class-member-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: Local class definitions are not allowed
  TLocal = class end;
begin
end;
// CHECK-NEXT: Fatal: There were 10 errors compiling module, stopping
begin
end.
