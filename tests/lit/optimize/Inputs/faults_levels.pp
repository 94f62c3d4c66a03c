program faults_levels;
{ Operations that fault only when they run, on values that constant
  propagation carries into them; stdin is empty, so none of them runs. }
type
  TCount = (one, two, three);
var
  a, b, c: Integer;
  e: TCount;
  ch: Char;
  r: Real;
begin
  a := 10; b := 0;
  if not eof then a := a div b;
  writeln(a);
  a := 10; b := 0;
  if not eof then a := a mod b;
  writeln(a);
  a := 7; b := 3;
  if not eof then a := a div (b - 3);
  writeln(a);
  b := 0;
  if not eof then r := a / b else r := 0.5;
  writeln(r:4:2);
  e := three;
  if not eof then e := succ(e);
  writeln(ord(e));
  e := one;
  if not eof then e := pred(e);
  writeln(ord(e));
  e := three;
  if not eof then inc(e);
  writeln(ord(e));
  ch := #255;
  if not eof then ch := succ(ch);
  writeln(ord(ch));
  { Divisors that are not zero still fold. }
  b := 4; c := 2;
  a := 20 div b + 20 mod (b - c) + ord(succ(two));
  writeln(a);
end.
