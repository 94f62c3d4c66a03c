program forcounter;
{ A for counter read after its loop holds the last value at every
  optimisation level. }
uses forcounter_unit;

type
  TColour = (red, green, blue, white);

var
  i, n, s, a1, k: LongInt;
  c: Char;
  e: TColour;

procedure show_global;
begin
  WriteLn('global ', i);
end;

procedure in_a_routine(count: LongInt);
var
  j, t: LongInt;
begin
  t := 0;
  for j := 1 to count do t := t + j;
  if t > 0 then WriteLn('routine ', j, ' ', t) else WriteLn('routine none');
  for j := 1 to 200 do t := t + 1;
  WriteLn('routine const ', j, ' ', t);
  for j := 12 downto 3 do t := t - 1;
  WriteLn('routine downto ', j, ' ', t);
  for j := 1 to 9 do
  begin
    if j mod 3 = 0 then continue;
    t := t + 1;
  end;
  WriteLn('routine continue ', j, ' ', t);
end;

procedure nested_reader;
var
  j, t: LongInt;

  procedure show;
  begin
    WriteLn('nested ', j);
  end;

begin
  t := 0;
  for j := 1 to 5 do t := t + 2;
  show;
end;

procedure counter_unused(count: LongInt);
var
  j, t: LongInt;
begin
  t := 0;
  for j := 1 to count do t := t + 3;
  WriteLn('unused ', t);
end;

begin
  n := 6;
  s := 0;
  for i := 1 to n do s := s + 1;
  a1 := i;
  WriteLn(s, ' ', a1);
  for i := 1 to 3 do s := s + i;
  WriteLn('short ', i, ' ', s);
  for i := 1 to 100 do s := s + 1;
  WriteLn('long ', i, ' ', s);
  for i := 10 downto 2 do s := s + 1;
  WriteLn('downto ', i, ' ', s);
  for c := 'a' to 'e' do s := s + 1;
  WriteLn('char ', c);
  for e := red to white do s := s + 1;
  WriteLn('enum ', Ord(e));
  for i := 1 to n do s := s + 1;
  show_global;
  k := 0;
  while k < 3 do
  begin
    if k > 0 then WriteLn('again ', i);
    for i := 1 to n + k do s := s + 1;
    k := k + 1;
  end;
  in_a_routine(4);
  in_a_routine(0);
  nested_reader;
  counter_unused(5);
  loop_unit_globals(5);
  show_unit_global;
  WriteLn('interface ', shared_counter);
end.
