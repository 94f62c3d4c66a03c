{ Builds a string of 100,000 short pieces, appended one by one; prints its
  length and a checksum of its characters. }
{$H+}
program strings;
var s, piece: AnsiString;
  i, sum: LongInt;
begin
  s := '';
  for i := 1 to 100000 do
  begin
    Str(i mod 1000, piece);
    s := s + piece + ',';
  end;
  sum := 0;
  for i := 1 to Length(s) do
    sum := (sum * 31 + Ord(s[i])) mod 1000003;
  writeln(Length(s), ' ', sum);
end.
