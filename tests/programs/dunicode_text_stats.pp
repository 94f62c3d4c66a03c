{$mode delphiunicode}
{ Text statistics on unicode strings: string is UnicodeString and Char is
  a UTF-16 code unit; counting letters of several scripts, reversing,
  and converting between WideString, AnsiString and UnicodeString. }
program dunicode_text_stats;

const
  Greek: string = #$0393#$03B5#$03B9#$03AC#$0020#$03C3#$03BF#$03C5;
  Mixed: string = 'Stra'#$00DF'e 12, Caf'#$00E9', '#$00C5'rhus';

function IsLatinLetter(c: Char): Boolean;
begin
  Result := ((c >= 'a') and (c <= 'z')) or ((c >= 'A') and (c <= 'Z')) or
    ((Ord(c) >= $C0) and (Ord(c) <= $FF) and (Ord(c) <> $D7) and (Ord(c) <> $F7));
end;

function IsGreekLetter(c: Char): Boolean;
begin
  Result := (Ord(c) >= $0370) and (Ord(c) <= $03FF);
end;

function IntToHex4(v: Integer): string;
const
  Digits: array[0..15] of Char = ('0', '1', '2', '3', '4', '5', '6', '7',
    '8', '9', 'A', 'B', 'C', 'D', 'E', 'F');
var
  i: Integer;
begin
  Result := '';
  for i := 1 to 4 do
  begin
    Result := Digits[v and 15] + Result;
    v := v shr 4;
  end;
end;

function Reverse(const s: string): string;
var
  i, n: Integer;
begin
  n := Length(s);
  SetLength(Result, n);
  for i := 1 to n do
    Result[i] := s[n - i + 1];
end;

procedure Stats(const title, s: string);
var
  latin, greek, digits, other: Integer;
  c: Char;
begin
  latin := 0;
  greek := 0;
  digits := 0;
  other := 0;
  for c in s do
    if IsLatinLetter(c) then
      Inc(latin)
    else if IsGreekLetter(c) then
      Inc(greek)
    else if (c >= '0') and (c <= '9') then
      Inc(digits)
    else
      Inc(other);
  Writeln(title, ': length ', Length(s), ', latin ', latin, ', greek ', greek,
    ', digits ', digits, ', other ', other);
end;

var
  w: WideString;
  u: UnicodeString;
  a: AnsiString;
  codes: string;
  i: Integer;

begin
  Stats('greek', Greek);
  Stats('mixed', Mixed);
  Writeln('size of Char: ', SizeOf(Char));
  u := Reverse(Mixed);
  Writeln('reversed twice equal: ', Reverse(u) = Mixed);
  w := Greek;
  Writeln('WideString length: ', Length(w), ', same text: ', w = Greek);
  a := AnsiString('plain ascii');
  u := string(a);
  Writeln('from AnsiString: ', u, ' (', Length(u), ')');
  codes := '';
  for i := 1 to 4 do
    codes := codes + IntToHex4(Ord(Greek[i])) + ' ';
  Writeln('first code units: ', codes);
  Writeln('upper ascii: ', UpCase('x'), UpCase('Q'));
end.
