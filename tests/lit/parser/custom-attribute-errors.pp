// Faulty custom attributes: each is reported and dropped, the attributes
// after it in the same list are still read, and so are the declarations
// after it.
// RUN: not %zek -n -Fu%rtl %s 2>&1 | FileCheck %s
{$mode objzek}
{$modeswitch prefixedattributes}
{$modeswitch advancedrecords}
program attrerrors;
type
  TTagAttribute = class(TCustomAttribute)
    constructor Create(n: LongInt);
  end;
  TNotAttribute = class end;
  TRec = record end;
var
  v: LongInt;
type
  // A class, or a record, that is not derived from TCustomAttribute.
  // CHECK: custom-attribute-errors.pp([[@LINE+1]],4) Error: Incompatible types: got "TNotAttribute" expected "TCustomAttribute"
  [TNotAttribute] TA = record end;
  // CHECK-NEXT: custom-attribute-errors.pp([[@LINE+1]],4) Error: Incompatible types: got "TRec" expected "TCustomAttribute"
  [TRec] TB = record end;
  // A variable instead of a type.
  // CHECK-NEXT: custom-attribute-errors.pp([[@LINE+1]],4) Error: Type identifier expected
  [v] TC = record end;
  // A constructor argument that is no constant.
  // CHECK-NEXT: custom-attribute-errors.pp([[@LINE+1]],10) Error: Constant Expression expected
  [TTag(v)] TD = record end;
  // Arguments that fit no constructor.
  // CHECK-NEXT: custom-attribute-errors.pp([[@LINE+1]],15) Error: Incompatible type for arg no. 1: Got "Constant String", expected "LongInt"
  [TTag('text')] TE = record end;
  // CHECK-NEXT: custom-attribute-errors.pp([[@LINE+2]],14) Error: Wrong number of parameters specified for call to "Create"
  // CHECK-NEXT: Error: Found declaration: constructor Create(LongInt);
  [TTag(1, 2)] TF = record end;
  // An unknown name is reported once.
  // CHECK-NEXT: custom-attribute-errors.pp([[@LINE+1]],4) Error: Identifier not found "Nowhere"
  [Nowhere] TG = record end;
  // Two faults in one list, and a good attribute after them.
  // CHECK-NEXT: custom-attribute-errors.pp([[@LINE+2]],4) Error: Incompatible types: got "TNotAttribute" expected "TCustomAttribute"
  // CHECK-NEXT: custom-attribute-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: Constant Expression expected
  [TNotAttribute(1), TTag(v + 1), TTag(7)] TH = record end;
  // A type that only renames another takes no attributes.
  [TTag(1)] TI = LongInt;
  // CHECK-NEXT: custom-attribute-errors.pp([[@LINE+1]],3) Error: Unbound custom attribute: "TTagAttribute".
  TJ = class
    // CHECK-NEXT: custom-attribute-errors.pp([[@LINE+1]],21) Error: Unbound custom attribute: "TTagAttribute".
    [TTag(1)] class var cv: LongInt;
    [TTag(2)]
  // CHECK-NEXT: custom-attribute-errors.pp([[@LINE+1]],3) Error: Unbound custom attribute: "TTagAttribute".
  end;
  TK = record
    // CHECK-NEXT: custom-attribute-errors.pp([[@LINE+1]],15) Error: Unbound custom attribute: "TTagAttribute".
    [TTag(3)] class var y: LongInt;
  end;
constructor TTagAttribute.Create(n: LongInt); begin end;
// CHECK-NEXT: Fatal: There were 14 errors compiling module, stopping
begin
end.
