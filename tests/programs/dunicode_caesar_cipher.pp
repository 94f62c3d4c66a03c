{$mode delphiunicode}
{ Caesar and Vigenere ciphers over unicode strings: letters are shifted,
  everything else is kept; the program breaks a Caesar shift by letter
  frequencies. }
program dunicode_caesar_cipher;

function ShiftChar(c: Char; k: Integer): Char;
begin
  if (c >= 'a') and (c <= 'z') then
    Result := Chr(Ord('a') + (Ord(c) - Ord('a') + k + 26) mod 26)
  else if (c >= 'A') and (c <= 'Z') then
    Result := Chr(Ord('A') + (Ord(c) - Ord('A') + k + 26) mod 26)
  else
    Result := c;
end;

function Caesar(const s: string; k: Integer): string;
var
  i: Integer;
begin
  Result := s;
  for i := 1 to Length(s) do
    Result[i] := ShiftChar(s[i], k);
end;

function Vigenere(const s, key: string; decrypt: Boolean): string;
var
  i, j, k: Integer;
begin
  Result := s;
  j := 0;
  for i := 1 to Length(s) do
    if UpCase(s[i]) in ['A'..'Z'] then
    begin
      k := Ord(UpCase(key[j mod Length(key) + 1])) - Ord('A');
      if decrypt then
        k := -k;
      Result[i] := ShiftChar(s[i], k);
      Inc(j);
    end;
end;

function GuessShift(const s: string): Integer;
var
  counts: array[0..25] of Integer;
  c: Char;
  i, best: Integer;
begin
  for i := 0 to 25 do
    counts[i] := 0;
  for c in s do
    if (c >= 'a') and (c <= 'z') then
      Inc(counts[Ord(c) - Ord('a')]);
  best := 0;
  for i := 1 to 25 do
    if counts[i] > counts[best] then
      best := i;
  { the most frequent letter of English text is e }
  Result := (best - (Ord('e') - Ord('a')) + 26) mod 26;
end;

const
  Plain = 'Meet me near the three trees at seven; bring the green feather.';

var
  secret, back: string;
  shift: Integer;

begin
  secret := Caesar(Plain, 11);
  Writeln(secret);
  shift := GuessShift(secret);
  Writeln('guessed shift: ', shift);
  back := Caesar(secret, -shift);
  Writeln(back);
  Writeln('recovered: ', back = Plain);
  secret := Vigenere(Plain, 'LEMON', False);
  Writeln(secret);
  Writeln(Vigenere(secret, 'LEMON', True));
  Writeln('umlauts kept: ', Caesar('Gr'#$00FC#$00DF'e', 3));
end.
