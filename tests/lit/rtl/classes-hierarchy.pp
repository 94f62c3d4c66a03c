// A class hierarchy at run time: virtual methods overridden and reached
// through inherited, the class name, parent, size and ancestry of a class,
// is and as between classes, fields of managed types finalised with the
// instance (a loop of instances leaves the memory as it was), a record
// with an AnsiString field copied and finalised.  A failed as ends the
// program with runtime error 219 after the output before it.
// RUN: rm -rf %t && mkdir -p %t/run %t/as
// RUN: %zek -Xe -FE%t/run -FU%t/run -o%t/run.wasm %s | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: sh -c '%wasi-run %t/run.wasm; echo "exit code $?"' | FileCheck %s --match-full-lines
//
// RUN: %zek -Xe -dFAILED_AS -FE%t/as -FU%t/as -o%t/as.wasm %s | FileCheck %s --check-prefix=COMPILE --allow-empty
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
    function Area: LongInt; virtual;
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

function TShape.Area: LongInt;
begin
  Area := 0;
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
{$ifdef FAILED_AS}
  WriteLn('before the failed as');
  o := TOther.Create;
  WriteLn((o as TShape).Area);
  WriteLn('not reached');
{$endif}
end.

// COMPILE-NOT: not implemented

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

// FAILEDAS:      destroyed 20002, memory kept: TRUE
// FAILEDAS-NEXT: before the failed as
// FAILEDAS-NEXT: exit code 219
// ERR219: Runtime error 219
