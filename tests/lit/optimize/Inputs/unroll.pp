program unroll;
var
  s: LongInt;

procedure up;
var
  i: LongInt;
begin
  for i := 1 to 3 do s := s + i;
end;

procedure down;
var
  i: LongInt;
begin
  for i := 3 downto 1 do s := s * 10 + i;
end;

procedure with_break;
var
  i: LongInt;
begin
  for i := 1 to 3 do
  begin
    if s > 1000 then break;
    s := s + i;
  end;
end;

procedure long_loop;
var
  i: LongInt;
begin
  for i := 1 to 1000 do s := s + i;
end;

procedure chars;
var
  c: Char;
begin
  for c := 'a' to 'c' do s := s + Ord(c);
end;

procedure address_taken;
var
  i: LongInt;
  p: ^LongInt;
begin
  p := @i;
  for i := 1 to 2 do s := s + i;
end;

begin
  s := 0;
  up;
  WriteLn(s);
  down;
  WriteLn(s);
  with_break;
  WriteLn(s);
  long_loop;
  WriteLn(s);
  chars;
  WriteLn(s);
  address_taken;
  WriteLn(s);
end.
