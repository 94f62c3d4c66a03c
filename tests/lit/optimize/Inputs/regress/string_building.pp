{$mode objzek}
{$H+}
program string_building;
{ Strings built in loops: short strings and AnsiStrings, appended to,
  indexed, copied and compared. }
var
  s, t: AnsiString;
  ss: ShortString;
  i, j, count: LongInt;
  c: Char;

function Repeated(const part: AnsiString; n: LongInt): AnsiString;
var
  k: LongInt;
begin
  Repeated := '';
  for k := 1 to n do
    Repeated := Repeated + part;
end;

function Reverse(const x: AnsiString): AnsiString;
var
  k: LongInt;
begin
  Result := '';
  for k := Length(x) downto 1 do
    Result := Result + x[k];
end;

begin
  s := '';
  for i := 1 to 5 do
  begin
    if i > 1 then s := s + ',';
    s := s + Chr(Ord('a') + i - 1);
  end;
  WriteLn(s, ' (', Length(s), ')');

  ss := '';
  for c := 'A' to 'F' do
    ss := ss + c + c;
  WriteLn(ss);

  t := Repeated('ab', 4);
  WriteLn(t, ' ', Reverse(t));

  count := 0;
  t := 'the quick brown fox jumps over the lazy dog';
  for i := 1 to Length(t) do
    if t[i] = 'o' then Inc(count);
  WriteLn('o: ', count);

  s := t;
  for i := 1 to Length(s) do
    if s[i] = ' ' then s[i] := '_'
    else if (s[i] >= 'a') and (s[i] <= 'z') and (i mod 2 = 0) then
      s[i] := Chr(Ord(s[i]) - 32);
  WriteLn(s);
  WriteLn(t);

  ss := '';
  for i := 1 to 3 do
    for j := 1 to i do
      ss := ss + Chr(Ord('0') + j);
  WriteLn(ss, ' ', Length(ss));

  s := '';
  i := 1;
  while Length(s) < 20 do
  begin
    s := s + Copy('xyz', 1, i mod 3 + 1);
    Inc(i);
  end;
  WriteLn(s, ' ', Length(s));
  if s < t then WriteLn('less') else WriteLn('not less');
end.
