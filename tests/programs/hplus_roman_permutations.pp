{$H+}
{ Functions that return ansistrings: Roman numerals both ways, binary
  digits by recursion, centring and repeating text, and the permutations
  of a word collected by a recursive routine into an array of strings;
  every intermediate string is a managed local or function result. }
program hplus_roman_permutations;

type
  TStrings = array of string;

const
  Values: array[1..13] of integer = (1000, 900, 500, 400, 100, 90, 50, 40, 10, 9, 5, 4, 1);
  Symbols: array[1..13] of string[2] = ('M', 'CM', 'D', 'CD', 'C', 'XC', 'L', 'XL', 'X', 'IX',
    'V', 'IV', 'I');

function ToRoman(n: integer): string;
var
  i: integer;
  s: string;
begin
  s := '';
  for i := 1 to 13 do
    while n >= Values[i] do
    begin
      s := s + Symbols[i];
      n := n - Values[i];
    end;
  ToRoman := s;
end;

function DigitValue(c: char): integer;
begin
  case c of
    'I': DigitValue := 1;
    'V': DigitValue := 5;
    'X': DigitValue := 10;
    'L': DigitValue := 50;
    'C': DigitValue := 100;
    'D': DigitValue := 500;
    'M': DigitValue := 1000;
  else
    DigitValue := 0;
  end;
end;

function FromRoman(const s: string): integer;
var
  i, v, total: integer;
begin
  total := 0;
  for i := 1 to length(s) do
  begin
    v := DigitValue(s[i]);
    if (i < length(s)) and (v < DigitValue(s[i + 1])) then
      total := total - v
    else
      total := total + v;
  end;
  FromRoman := total;
end;

function Binary(n: integer): string;
begin
  if n < 2 then
    Binary := chr(ord('0') + n)
  else
    Binary := Binary(n div 2) + chr(ord('0') + n mod 2);
end;

function Repeated(const s: string; n: integer): string;
var
  r: string;
begin
  r := '';
  while n > 0 do
  begin
    r := r + s;
    dec(n);
  end;
  Repeated := r;
end;

function Center(const s: string; width: integer): string;
var
  left: integer;
begin
  left := (width - length(s)) div 2;
  Center := Repeated(' ', left) + s + Repeated(' ', width - length(s) - left);
end;

procedure Surround(var s: string; const l, r: string);
begin
  s := l + s + r;
end;

procedure Permute(const done, rest: string; var list: TStrings; var count: integer);
var
  i: integer;
begin
  if rest = '' then
  begin
    if count = length(list) then
      setlength(list, count * 2 + 1);
    list[count] := done;
    inc(count);
  end
  else
    for i := 1 to length(rest) do
      Permute(done + rest[i], copy(rest, 1, i - 1) + copy(rest, i + 1, length(rest)),
        list, count);
end;

var
  numbers: array[1..8] of integer = (4, 9, 14, 40, 90, 400, 1994, 2024);
  i, count, same: integer;
  r, title: string;
  perms: TStrings;

begin
  title := 'numbers';
  Surround(title, '[ ', ' ]');
  writeln('|', Center(title, 21), '|');
  for i := 1 to 8 do
  begin
    r := ToRoman(numbers[i]);
    writeln(numbers[i]: 5, ' ', r: 10, ' ', FromRoman(r): 5, ' ', Binary(numbers[i]));
  end;
  writeln('|', Repeated('-=', 10), '-|');
  writeln('MMXXIV < MMXXV: ', ToRoman(2024) < ToRoman(2025), ', length of 3888: ',
    length(ToRoman(3888)));

  perms := nil;
  count := 0;
  Permute('', 'abcd', perms, count);
  setlength(perms, count);
  writeln(length(perms), ' permutations, first ', perms[0], ', last ', perms[high(perms)]);
  for i := 0 to 5 do
    write(perms[i], ' ');
  writeln;
  same := 0;
  for i := 1 to high(perms) do
    if perms[i - 1] < perms[i] then
      inc(same);
  writeln('ascending pairs: ', same);
  count := 0;
  perms := nil;
  Permute('', 'aab', perms, count);
  for i := 0 to count - 1 do
    write(perms[i], ' ');
  writeln('(', count, ')');
end.
