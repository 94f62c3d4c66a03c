// Advanced records: visibility sections, methods, constructors and
// destructors, nested types and constants, and the empty record written
// "R = record;".
// RUN: not %zek -vw %s 2>&1 | FileCheck %s
{$mode objzek}{$modeswitch advancedrecords}
program adv;
type
  Empty = record;
  R1 = record
    procedure P;
    // CHECK: record-advanced.pp([[@LINE+1]],5) Error: Fields cannot appear after a method or property definition, start a new visibility section first
    x: Byte;
  public
    y: Byte;
  // CHECK-NEXT: record-advanced.pp([[@LINE+1]],10) Error: Visibility section "STRICT PROTECTED" not allowed in records
  strict protected
    z: Byte;
  // CHECK-NEXT: record-advanced.pp([[@LINE+1]],3) Error: Visibility section "PROTECTED" not allowed in records
  protected
    w: Byte;
  // CHECK-NEXT: record-advanced.pp([[@LINE+1]],3) Error: Record types cannot have published sections
  published
    // CHECK-NEXT: record-advanced.pp([[@LINE+1]],5) Error: Symbol cannot be published, can be only a class
    v: Byte;
  strict
    // After STRICT alone the visibility stays published.
    // CHECK-NEXT: record-advanced.pp([[@LINE+2]],5) Error: Protected or private expected
    // CHECK-NEXT: record-advanced.pp([[@LINE+1]],5) Error: Symbol cannot be published, can be only a class
    u: Byte;
  end;
  R3 = record
    class constructor Create;
    // CHECK-NEXT: record-advanced.pp([[@LINE+1]],{{[0-9]+}}) Error: Only one class constructor can be declared in class: "R3"
    class constructor Create2;
    class destructor Done;
    // CHECK-NEXT: record-advanced.pp([[@LINE+1]],{{[0-9]+}}) Error: Only one class destructor can be declared in class: "R3"
    class destructor Done2;
  end;
  R4 = record
    // CHECK-NEXT: record-advanced.pp([[@LINE+1]],{{[0-9]+}}) Error: Parameterless constructors are not allowed in records or record/type helpers
    constructor Create;
    // CHECK-NEXT: record-advanced.pp([[@LINE+1]],{{[0-9]+}}) Error: Parameterless constructors are not allowed in records or record/type helpers
    constructor Create(a: LongInt = 0);
    constructor Make(a: LongInt);
    // CHECK-NEXT: record-advanced.pp([[@LINE+1]],{{[0-9]+}}) Error: Destructors are not allowed in records or helpers
    destructor Done;
  private
    // CHECK-NEXT: record-advanced.pp([[@LINE+1]],{{[0-9]+}}) Warning: Constructor should be public
    constructor Hidden(a: LongInt);
  end;
  R5 = record
  type
    Inner = record a: Byte; end;
  const
    C = 5;
  var
    i: Inner;
  end;
{$if sizeof(Empty) <> 0}{$error Empty}{$endif}
{$if sizeof(R5) <> 1}{$error R5}{$endif}
{$if R5.C <> 5}{$error C}{$endif}
procedure Loc;
type
  LR = record
    // CHECK-NEXT: record-advanced.pp([[@LINE+1]],{{[0-9]+}}) Error: Method declarations are not allowed in local or anonymous records
    procedure M;
  // CHECK-NEXT: record-advanced.pp([[@LINE+1]],{{[0-9]+}}) Error: Type declarations are not allowed in local or anonymous records
  type T = Byte;
  // CHECK-NEXT: record-advanced.pp([[@LINE+1]],{{[0-9]+}}) Error: Constants declarations are not allowed in local or anonymous records
  const K = 1;
  end;
begin
end;
begin
end.
