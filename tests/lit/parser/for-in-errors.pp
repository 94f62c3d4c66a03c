// For-in loops that cannot run: an enumerator without MoveNext or
// Current, a collection with no enumerator, an enumeration with gaps, a
// Current of another type than the loop variable, loop variables that
// cannot be assigned, and assignments to the loop variable inside the
// body.  Each loop is reported once and the next one still read.
// RUN: not %zek -vq %s 2>&1 | FileCheck %s --implicit-check-not=Error --implicit-check-not=Fatal
{$mode objzek}
program forinerrors;
type
  TNoMove = class
    function GetCurrent: LongInt;
    property Current: LongInt read GetCurrent;
  end;
  TNoCurrent = class
    function MoveNext: Boolean;
  end;
  TTextEnum = class
    function MoveNext: Boolean;
    function GetCurrent: string;
    property Current: string read GetCurrent;
  end;
  TA = class function GetEnumerator: TNoMove; end;
  TB = class function GetEnumerator: TNoCurrent; end;
  TC = class end;
  TD = class function GetEnumerator: TTextEnum; end;
  TGap = (g1, g2 = 5);

  TP = class
    FP: LongInt;
    property P: LongInt read FP write FP;
  end;

// A var or out parameter can be the loop variable; a const parameter
// cannot, and is reported once.
procedure Params(var v: LongInt; const k: LongInt; out o: LongInt);
var arr: array[1..2] of LongInt;
begin
  for v in arr do ;
  // CHECK: for-in-errors.pp([[@LINE+1]],7) Error: (4032) Can't assign values to const variable
  for k in arr do ;
  for o in arr do ;
end;

function TNoMove.GetCurrent: LongInt; begin Result := 0 end;
function TNoCurrent.MoveNext: Boolean; begin Result := False end;
function TTextEnum.MoveNext: Boolean; begin Result := False end;
function TTextEnum.GetCurrent: string; begin Result := '' end;
function TA.GetEnumerator: TNoMove; begin Result := nil end;
function TB.GetEnumerator: TNoCurrent; begin Result := nil end;
function TD.GetEnumerator: TTextEnum; begin Result := nil end;

var
  a: TA; b: TB; c: TC; d: TD; i: LongInt; arr: array[1..2] of LongInt;
  g: TGap; s: string; ch: Char; p: TP;
begin
  // CHECK: for-in-errors.pp([[@LINE+1]],8) Error: (4029) Argument cannot be assigned to
  for p.P in arr do ;
  // CHECK: for-in-errors.pp([[@LINE+1]],12) Error: (5068) Cannot find a "MoveNext" method in enumerator "TNoMove"
  for i in a do ;
  // CHECK: for-in-errors.pp([[@LINE+1]],12) Error: (5069) Cannot find a "Current" property in enumerator "TNoCurrent"
  for i in b do ;
  // CHECK: for-in-errors.pp([[@LINE+1]],12) Error: (5067) Cannot find an enumerator for the type "TC"
  for i in c do ;
  // CHECK: for-in-errors.pp([[@LINE+1]],7) Error: (4001) Incompatible types: got "ShortString" expected "LongInt"
  for i in d do ;
  // CHECK: for-in-errors.pp([[@LINE+1]],12) Error: (3265) For in loop cannot be used for the type "TGap"
  for g in TGap do ;
  // CHECK: for-in-errors.pp([[@LINE+1]],12) Error: (5067) Cannot find an enumerator for the type "ShortInt"
  for i in 5 do ;
  // CHECK: for-in-errors.pp([[@LINE+1]],19) Error: (3208) Illegal assignment to for-loop variable "i"
  for i in arr do i := 2;
  // CHECK: for-in-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: (3208) Illegal assignment to for-loop variable "ch"
  for ch in s do Inc(ch);
  // The loop variable is free again after the loop.
  i := 1;
  // CHECK: Fatal: (10026) There were 10 errors compiling module, stopping
  // CHECK: Fatal: (1018) Compilation aborted
end.
