{$mode objzek}{$H+}
{ A survey log kept in a text file with CR LF line ends, as a program
  written elsewhere would keep it: 3000 readings of a bearing and a
  distance.  The log is read back three times, through the default buffer
  and through buffers of 37 and 64 bytes, so that many line ends fall
  across two reads of the buffer, with ReadLn into short strings, with
  Eoln and Read of characters, and with ReadLn into AnsiStrings.  The
  readings then go through the real functions: the position reached
  (Sin and Cos of each bearing), the bearing back home (ArcTan), the
  geometric mean of the distances (Ln and Exp) and a decay curve. }
program objzek_crlf_survey;

const
  Readings = 3000;
  LogName = 'survey_crlf.txt';

var
  f: Text;
  small: array[0..36] of Char;
  medium: array[0..63] of Char;

function Bearing(i: LongInt): LongInt;
begin
  Bearing := (i * 37 + 11) mod 360;
end;

function Distance(i: LongInt): LongInt;
begin
  Distance := 1 + (i * 7919) mod 500;
end;

procedure WriteLog;
var
  i: LongInt;
  line: ShortString;
  a, b: ShortString;
begin
  Assign(f, LogName);
  Rewrite(f);
  for i := 1 to Readings do
  begin
    Str(Bearing(i), a);
    Str(Distance(i), b);
    line := 'R' + a + ' ' + b;
    Write(f, line, #13#10);
  end;
  Close(f);
end;

procedure OpenLog(buffer: LongInt);
begin
  Assign(f, LogName);
  case buffer of
    1: SetTextBuf(f, small, SizeOf(small));
    2: SetTextBuf(f, medium, SizeOf(medium));
  end;
  Reset(f);
end;

{ Parses "R<bearing> <distance>". }
function ParseLine(const s: string; out b, d: LongInt): Boolean;
var
  p, code: LongInt;
begin
  ParseLine := False;
  if (Length(s) < 4) or (s[1] <> 'R') then
    exit;
  p := Pos(' ', s);
  if p = 0 then
    exit;
  Val(Copy(s, 2, p - 2), b, code);
  if code <> 0 then
    exit;
  Val(Copy(s, p + 1, Length(s) - p), d, code);
  ParseLine := code = 0;
end;

procedure Survey(buffer: LongInt);
var
  s: ShortString;
  a: AnsiString;
  ch: Char;
  i, b, d, bad, chars, lines: LongInt;
  x, y, logsum, angle, home: Double;
begin
  { Short strings. }
  OpenLog(buffer);
  x := 0.0;
  y := 0.0;
  logsum := 0.0;
  bad := 0;
  i := 0;
  while not Eof(f) do
  begin
    ReadLn(f, s);
    Inc(i);
    if not ParseLine(s, b, d) or (b <> Bearing(i)) or (d <> Distance(i)) then
      Inc(bad);
    angle := b * Pi / 180.0;
    x := x + d * Cos(angle);
    y := y + d * Sin(angle);
    logsum := logsum + Ln(d);
  end;
  Close(f);
  if (x >= 0) then
    home := ArcTan(y / x)
  else
    home := ArcTan(y / x) + Pi;
  WriteLn('buffer ', buffer, ': ', i, ' lines, ', bad, ' bad');
  WriteLn('  position ', x:0:6, ' ', y:0:6);
  WriteLn('  bearing home ', home * 180.0 / Pi:0:6);
  WriteLn('  geometric mean ', Exp(logsum / i):0:6);
  { Characters up to Eoln. }
  OpenLog(buffer);
  chars := 0;
  lines := 0;
  bad := 0;
  while not Eof(f) do
  begin
    while not Eoln(f) do
    begin
      Read(f, ch);
      if ch = #13 then
        Inc(bad);
      Inc(chars);
    end;
    ReadLn(f);
    Inc(lines);
  end;
  Close(f);
  WriteLn('  characters ', chars, ' in ', lines, ' lines, ', bad, ' carriage returns');
  { AnsiStrings. }
  OpenLog(buffer);
  lines := 0;
  bad := 0;
  while not Eof(f) do
  begin
    ReadLn(f, a);
    Inc(lines);
    if (Length(a) = 0) or (a[Length(a)] = #13) then
      Inc(bad);
  end;
  Close(f);
  WriteLn('  ansi lines ', lines, ', ', bad, ' bad');
end;

procedure Decay;
var
  t: LongInt;
  v: Double;
begin
  Write('decay');
  for t := 0 to 6 do
  begin
    v := 100.0 * Exp(-0.35 * t) * (1.0 + 0.1 * Sin(t));
    Write(' ', v:0:4);
  end;
  WriteLn;
  WriteLn('ln 3 = ', Ln(3.0):0:15, ', e^3 = ', Exp(3.0):0:12);
  WriteLn('arctan 1 * 4 = ', ArcTan(1.0) * 4:0:15);
end;

begin
  WriteLog;
  Survey(0);
  Survey(1);
  Survey(2);
  Decay;
  Erase(f);
end.
