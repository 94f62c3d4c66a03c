program self_cancelling_divisors;
{ Divisors and an index that are zero because an operand cancels itself
  (x - x, x xor x), which -O3 folds to 0 and fast math does for reals.
  The argument picks the case that runs; without one none runs.  With
  SOURCE_ZERO the zeros are written in the source instead. }
{$IEEEERRORS ON}
var
  n, code: LongInt;
  q: Int64;
  b: Byte;
  x: Real;
  a: array[1..3] of LongInt;
begin
  Val(ParamStr(1), n, code);
  q := n; b := n; x := n;
  a[1] := 1; a[2] := 2; a[3] := 3;
  case n of
    1: writeln(1 div (n - n));
    2: writeln(1 mod (n xor n));
    3: writeln(q div (q - q));
    4: writeln(b mod (b - b));
    5: writeln(1.0 / (x - x));
    6: writeln(x / (1.0 - x / x));
    7: writeln(1 / (n - n));
    {$R+}
    8: writeln(a[n - n]);
    {$R-}
  end;
{$ifdef SOURCE_ZERO}
  writeln(1 div 0);
  writeln(n mod (n * 0));
  writeln(x / 0.0);
{$endif}
  writeln('done');
end.
