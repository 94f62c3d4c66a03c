{ The unit the MacPas mode loads by default: the bit routines of the
  mode's integers (bit 0 is the lowest). }
{$mode zek}
unit macpas;

interface

function BAnd(i: LongInt; j: LongInt): LongInt;
function BOr(i: LongInt; j: LongInt): LongInt;
function BXor(i: LongInt; j: LongInt): LongInt;
function BNot(i: LongInt): LongInt;
{ A shift to the left by n bits, to the right when n is negative. }
function BShift(i: LongInt; n: LongInt): LongInt;
function BSL(i: LongInt; n: LongInt): LongInt;
function BSR(i: LongInt; n: LongInt): LongInt;
function BRotL(i: LongInt; n: LongInt): LongInt;
function BRotR(i: LongInt; n: LongInt): LongInt;
function BTst(i: LongInt; bit: LongInt): Boolean;
procedure BSet(var i: LongInt; bit: LongInt);
procedure BClr(var i: LongInt; bit: LongInt);

implementation

function BAnd(i: LongInt; j: LongInt): LongInt;
begin
  BAnd := i and j;
end;

function BOr(i: LongInt; j: LongInt): LongInt;
begin
  BOr := i or j;
end;

function BXor(i: LongInt; j: LongInt): LongInt;
begin
  BXor := i xor j;
end;

function BNot(i: LongInt): LongInt;
begin
  BNot := not i;
end;

function BSL(i: LongInt; n: LongInt): LongInt;
begin
  BSL := LongInt(LongWord(i) shl (n and 31));
end;

function BSR(i: LongInt; n: LongInt): LongInt;
begin
  BSR := LongInt(LongWord(i) shr (n and 31));
end;

function BShift(i: LongInt; n: LongInt): LongInt;
begin
  if n >= 0 then
    BShift := BSL(i, n)
  else
    BShift := BSR(i, -n);
end;

function BRotL(i: LongInt; n: LongInt): LongInt;
begin
  n := n and 31;
  if n = 0 then
    BRotL := i
  else
    BRotL := LongInt((LongWord(i) shl n) or (LongWord(i) shr (32 - n)));
end;

function BRotR(i: LongInt; n: LongInt): LongInt;
begin
  BRotR := BRotL(i, 32 - (n and 31));
end;

function BTst(i: LongInt; bit: LongInt): Boolean;
begin
  BTst := (LongWord(i) and (LongWord(1) shl (bit and 31))) <> 0;
end;

procedure BSet(var i: LongInt; bit: LongInt);
begin
  i := LongInt(LongWord(i) or (LongWord(1) shl (bit and 31)));
end;

procedure BClr(var i: LongInt; bit: LongInt);
begin
  i := LongInt(LongWord(i) and not (LongWord(1) shl (bit and 31)));
end;

end.
