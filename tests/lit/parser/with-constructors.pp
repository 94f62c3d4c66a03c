// A constructor called inside a with statement whose expression had to go
// into a temporary (a dereferenced pointer, a function result) is error
// 6037; on a variable reached directly it is an ordinary call, and so is
// a destructor or another method through the temporary.
// RUN: not %zek -vq %s 2>&1 | FileCheck %s --implicit-check-not=Error --implicit-check-not=Fatal
{$mode objzek}
program withctor;
type
  TObj = object
    a: LongInt;
    constructor Init;
    destructor Done;
    procedure Touch;
  end;
  PObj = ^TObj;
  TCls = class
    b: LongInt;
    constructor Make;
  end;

constructor TObj.Init; begin end;
destructor TObj.Done; begin end;
procedure TObj.Touch; begin end;
constructor TCls.Make; begin end;
function GetCls: TCls; begin Result := nil end;

var o: TObj; p: PObj; c: TCls;
begin
  with o do Init;
  with o do Done;
  p := @o;
  // CHECK: with-constructors.pp([[@LINE+1]],18) Error: (6037) Constructors or destructors cannot be called inside a 'with' clause
  with p^ do Init;
  with p^ do begin a := 1; Touch; Done end;
  // CHECK: with-constructors.pp([[@LINE+1]],{{[0-9]+}}) Error: (6037) Constructors or destructors cannot be called inside a 'with' clause
  with o, p^ do begin a := 2; Init end;
  with c do Make;
  // CHECK: with-constructors.pp([[@LINE+1]],22) Error: (6037) Constructors or destructors cannot be called inside a 'with' clause
  with GetCls do Make;
  with GetCls do b := 2;
  // CHECK: Fatal: (10026) There were 3 errors compiling module, stopping
  // CHECK: Fatal: (1018) Compilation aborted
end.
