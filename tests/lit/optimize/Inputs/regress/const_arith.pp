program const_arith;
{ Constant arithmetic: constants folded at compile time, variables that
  hold constants assigned just before, and expressions mixing both. }
const
  Base = 7;
  Width = Base * 6 + 2;
  Mask = $F0 or $0F;
  Big: Int64 = 1 shl 40;

procedure Locals;
var
  x, y, z: LongInt;
  q: Int64;
  w: Word;
  b: Byte;
begin
  x := 5;
  y := x + 1;
  z := y * x - 3;
  WriteLn('locals: ', x, ' ', y, ' ', z);
  x := z div 4;
  y := z mod 4;
  WriteLn('div/mod: ', x, ' ', y, ' ', -z div 4, ' ', -z mod 4);
  q := Int64(x) shl 33 + y;
  WriteLn('int64: ', q, ' ', q shr 33, ' ', q and $FF);
  w := 65535;
  w := w + 2;
  b := 250;
  b := b + 10;
  WriteLn('wrap: ', w, ' ', b);
  x := 10;
  if x > 5 then y := 1 else y := 2;
  WriteLn('branch: ', y);
  x := 3;
  y := 4;
  x := x * x + y * y;
  WriteLn('sum of squares: ', x);
end;

function Twice(v: LongInt): LongInt;
begin
  Twice := v + v;
end;

var
  i, acc: LongInt;
  r: Double;
begin
  WriteLn('consts: ', Base, ' ', Width, ' ', Mask, ' ', Big);
  WriteLn('expr: ', Width div Base, ' ', Width mod Base, ' ', (Width - 1) xor Mask);
  Locals;
  acc := 0;
  for i := 1 to 10 do
    acc := acc + Twice(i) * Base;
  WriteLn('acc: ', acc);
  r := 1.5;
  r := r * 4 + 0.25;
  WriteLn('real: ', r:0:2, ' ', Trunc(r * 10), ' ', Round(r));
  WriteLn('bool: ', Ord(Width > 40), ' ', Ord(not (Base = 7)));
  WriteLn('high/low: ', High(Byte), ' ', Low(ShortInt), ' ', High(LongInt));
end.
