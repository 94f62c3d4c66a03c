program strength;
type
  TTriple = record
    a, b, c: LongInt;
  end;
  TPair = record
    a, b: LongInt;
  end;

procedure products(n: LongInt);
var
  i, s: LongInt;
begin
  s := 0;
  for i := 1 to n do s := s + i * 3;
  WriteLn(s);
end;

procedure down_continue(n: LongInt);
var
  i, s: LongInt;
begin
  s := 0;
  for i := n downto 1 do
  begin
    if odd(i) then continue;
    s := s + 7 * i;
  end;
  WriteLn(s);
end;

procedure triples(n: LongInt);
var
  t: array[1..20] of TTriple;
  i, s: LongInt;
begin
  for i := 1 to n do
  begin
    t[i].a := i;
    t[i].b := i * i;
    t[i].c := -i;
  end;
  s := 0;
  for i := 1 to n do s := s + t[i].b + t[i].c;
  WriteLn(s);
end;

procedure pairs(n: LongInt);
var
  p: array[1..20] of TPair;
  i, s: LongInt;
begin
  for i := 1 to n do
  begin
    p[i].a := i;
    p[i].b := 2;
  end;
  s := 0;
  for i := 1 to n do s := s + p[i].a * p[i].b;
  WriteLn(s);
end;

{$Q+}
procedure checked(n: LongInt);
var
  i, s: LongInt;
begin
  s := 0;
  for i := 1 to n do s := s + i * 5;
  WriteLn(s);
end;
{$Q-}

begin
  products(10);
  products(0);
  down_continue(10);
  triples(20);
  pairs(20);
  checked(10);
end.
