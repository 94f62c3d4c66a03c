program induction;
{ Loops whose counter is multiplied by a value that does not change in the
  loop, arrays of records whose size is not a power of two indexed by the
  counter, loops that count down, and counters unused in the body. }
type
  TTriple = record
    a, b, c: LongInt;
  end;
  TPair = record
    a, b: LongInt;
  end;

procedure Products(n, k: LongInt);
var
  i, s, t: LongInt;
begin
  s := 0;
  t := 0;
  for i := 1 to n do
  begin
    s := s + i * k;
    t := t + k * i + i * k;
  end;
  WriteLn('products: ', s, ' ', t);
  s := 0;
  for i := n downto 1 do
  begin
    if i mod 4 = 0 then continue;
    s := s + i * k;
  end;
  WriteLn('down with continue: ', s);
  s := 0;
  for i := 2 to n do
  begin
    s := s + i * k;
    k := k + 1;
  end;
  WriteLn('changing factor: ', s, ' ', k);
end;

procedure Triples;
var
  t: array[1..10] of TTriple;
  p: array[1..10] of TPair;
  i, sum: LongInt;
begin
  for i := 1 to 10 do
  begin
    t[i].a := i;
    t[i].b := i * 2;
    t[i].c := i * 3;
    p[i].a := -i;
    p[i].b := i * i;
  end;
  sum := 0;
  for i := 1 to 10 do
    sum := sum + t[i].a + t[i].b * t[i].c + p[i].b;
  WriteLn('triples: ', sum);
  for i := 10 downto 3 do
    t[i].a := t[i - 2].c + t[i].a;
  for i := 1 to 10 do Write(t[i].a, ' ');
  WriteLn;
end;

procedure Repeats(n: LongInt);
var
  i, count: LongInt;
begin
  count := 0;
  for i := 1 to n do Inc(count, 3);
  for i := 5 to n do Inc(count);
  WriteLn('repeats: ', count);
end;

begin
  Products(10, 3);
  Products(0, 5);
  Triples;
  Repeats(8);
  Repeats(2);
end.
