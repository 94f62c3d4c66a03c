// A class hierarchy at run time: virtual methods overridden and reached
// through inherited, the class name, parent, size and ancestry of a class,
// is and as between classes, fields of managed types finalised with the
// instance (a loop of instances leaves the memory as it was), a record
// with an AnsiString field copied and finalised.  Calling an abstract
// method ends the program with runtime error 211 after the output before
// it; a failed as ends it with runtime error 219.
// RUN: rm -rf %t && mkdir -p %t/run %t/abstract %t/as
// RUN: %zek -FE%t/run -FU%t/run %s | FileCheck %s --check-prefix=COMPILE --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: %link-rtl -o %t/run.wasm %t/run/classes-hierarchy.o
// RUN: sh -c '%wasi-run %t/run.wasm; echo "exit code $?"' | FileCheck %s --match-full-lines
//
// RUN: %zek -dCALL_ABSTRACT -FE%t/abstract -FU%t/abstract %s | FileCheck %s --check-prefix=COMPILE
// RUN: %link-rtl -o %t/abstract.wasm %t/abstract/classes-hierarchy.o
// RUN: sh -c '%wasi-run %t/abstract.wasm 2>%t/abstract.err; echo "exit code $?"' \
// RUN:   | FileCheck %s --check-prefix=ABSTRACT --match-full-lines
// RUN: FileCheck %s --check-prefix=ERR211 --match-full-lines < %t/abstract.err
//
// RUN: %zek -dFAILED_AS -FE%t/as -FU%t/as %s | FileCheck %s --check-prefix=COMPILE
// RUN: %link-rtl -o %t/as.wasm %t/as/classes-hierarchy.o
// RUN: sh -c '%wasi-run %t/as.wasm 2>%t/as.err; echo "exit code $?"' \
// RUN:   | FileCheck %s --check-prefix=FAILEDAS --match-full-lines
// RUN: FileCheck %s --check-prefix=ERR219 --match-full-lines < %t/as.err
{$mode objzek}
program classes_hierarchy;

type
  TShape = class
  private
    FName: AnsiString;
  public
    constructor Create(const aname: AnsiString);
    destructor Destroy; override;
    function Area: LongInt; virtual; abstract;
    function Describe: AnsiString; virtual;
  end;

  TRect = class(TShape)
  private
    FW, FH: LongInt;
  public
    constructor Create(w, h: LongInt);
    function Area: LongInt; override;
    function Describe: AnsiString; override;
  end;

  TSquare = class(TRect)
  public
    constructor Create(side: LongInt);
    function Describe: AnsiString; override;
  end;

  TOther = class
  end;

  TPair = record
    name: AnsiString;
    value: LongInt;
  end;

var
  destroyed: LongInt;

constructor TShape.Create(const aname: AnsiString);
begin
  inherited Create;
  FName := aname;
end;

destructor TShape.Destroy;
begin
  destroyed := destroyed + 1;
  inherited Destroy;
end;

function TShape.Describe: AnsiString;
begin
  Describe := 'shape ' + FName;
end;

constructor TRect.Create(w, h: LongInt);
begin
  inherited Create('rect');
  FW := w;
  FH := h;
end;

function TRect.Area: LongInt;
begin
  Area := FW * FH;
end;

function TRect.Describe: AnsiString;
begin
  Describe := inherited Describe + ' ' + Chr(Ord('0') + FW) + 'x' + Chr(Ord('0') + FH);
end;

constructor TSquare.Create(side: LongInt);
begin
  inherited Create(side, side);
  FName := 'square';
end;

function TSquare.Describe: AnsiString;
begin
  Describe := '[' + inherited Describe + ']';
end;

procedure show(s: TShape);
begin
  WriteLn(s.ClassName, ': ', s.Describe, ', area ', s.Area);
end;

procedure pairs;
var
  a, b: TPair;
begin
  a.name := 'first';
  a.value := 1;
  b := a;
  a.name := a.name + ' changed';
  WriteLn(a.name, ' ', b.name, ' ', b.value);
end;

var
  s: TShape;
  o: TObject;
  i, pages: LongInt;
begin
  s := TRect.Create(2, 3);
  show(s);
  s.Free;
  s := TSquare.Create(4);
  show(s);
  WriteLn(s.ClassParent.ClassName, ' ', s.ClassParent.ClassParent.ClassName, ' ',
    s.ClassParent.ClassParent.ClassParent.ClassName);
  WriteLn('is: ', s is TRect, ' ', s is TSquare, ' ', s is TShape);
  WriteLn('inherits: ', TSquare.InheritsFrom(TShape), ' ', TShape.InheritsFrom(TSquare), ' ',
    TRect.ClassNameIs('trect'));
  WriteLn('as: ', (s as TRect).Area);
  o := s;
  WriteLn('is other: ', o is TOther);
  o := nil;
  WriteLn('nil is: ', o is TObject, ', nil as: ', (o as TOther) = nil);
  WriteLn('sizes: ', TObject.InstanceSize, ' ', TRect.InstanceSize > TShape.InstanceSize);
  s.Free;
  pairs;
  pages := 0;
  for i := 1 to 20000 do
  begin
    if i = 2 then
      pages := zek_wasm32_memory_size;
    s := TSquare.Create(i mod 9);
    s.FName := s.FName + s.Describe;
    s.Free;
  end;
  WriteLn('destroyed ', destroyed, ', memory kept: ', zek_wasm32_memory_size = pages);
{$ifdef CALL_ABSTRACT}
  WriteLn('before the abstract call');
  s := TShape.Create('abstract');
  WriteLn(s.Area);
  WriteLn('not reached');
{$endif}
{$ifdef FAILED_AS}
  WriteLn('before the failed as');
  o := TOther.Create;
  WriteLn((o as TShape).Area);
  WriteLn('not reached');
{$endif}
end.

// COMPILE: Linking is not implemented yet

// CHECK:      TRect: shape rect 2x3, area 6
// CHECK-NEXT: TSquare: [shape square 4x4], area 16
// CHECK-NEXT: TRect TShape TObject
// CHECK-NEXT: is: TRUE TRUE TRUE
// CHECK-NEXT: inherits: TRUE FALSE TRUE
// CHECK-NEXT: as: 16
// CHECK-NEXT: is other: FALSE
// CHECK-NEXT: nil is: FALSE, nil as: TRUE
// CHECK-NEXT: sizes: 4 TRUE
// CHECK-NEXT: first changed first 1
// CHECK-NEXT: destroyed 20002, memory kept: TRUE
// CHECK-NEXT: exit code 0

// ABSTRACT:      destroyed 20002, memory kept: TRUE
// ABSTRACT-NEXT: before the abstract call
// ABSTRACT-NEXT: exit code 211
// ERR211: Runtime error 211

// FAILEDAS:      destroyed 20002, memory kept: TRUE
// FAILEDAS-NEXT: before the failed as
// FAILEDAS-NEXT: exit code 219
// ERR219: Runtime error 219
