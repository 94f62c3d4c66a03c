program inlmain;
{$inline on}
function sq(a: LongInt): LongInt; inline;
begin
  sq := a * a;
end;
function fact(n: LongInt): LongInt; inline;
begin
  if n <= 1 then fact := 1 else fact := n * fact(n - 1);
end;
procedure show(x: LongInt); inline;
var
  t: LongInt;
begin
  t := x + 1;
  WriteLn(t);
end;
var
  v: LongInt;
begin
  v := 7;
  WriteLn(sq(v));
  WriteLn(fact(5));
  show(v);
end.
