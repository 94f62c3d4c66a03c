{$mode tp}
{ Number formatting and parsing with Str, Val and Concat on strings of
  limited length: roman numerals, padded columns and a checked parse of
  a list of numbers. }
program tp_string_tools;

type
  Str20 = string[20];

const
  Inputs: array[1..6] of Str20 = ('42', '  17', '3.5', '-0', '12x', '65535');

function Roman(n: integer): Str20;
const
  Values: array[1..13] of integer = (1000, 900, 500, 400, 100, 90, 50, 40, 10, 9, 5, 4, 1);
  Symbols: array[1..13] of string[2] = ('M', 'CM', 'D', 'CD', 'C', 'XC', 'L', 'XL',
    'X', 'IX', 'V', 'IV', 'I');
var
  i: integer;
  r: Str20;
begin
  r := '';
  for i := 1 to 13 do
    while n >= Values[i] do
    begin
      r := Concat(r, Symbols[i]);
      n := n - Values[i];
    end;
  Roman := r;
end;

function PadLeft(const s: string; width: integer): string;
var
  r: string;
begin
  r := s;
  while length(r) < width do
    r := ' ' + r;
  PadLeft := r;
end;

function Repeated(c: char; n: integer): string;
var
  r: string;
  i: integer;
begin
  r := '';
  for i := 1 to n do
    r := r + c;
  Repeated := r;
end;

var
  i, code: integer;
  n: longint;
  r: real;
  s: Str20;
  short: string[5];
  total: longint;

begin
  for i := 1 to 6 do
  begin
    Val(Inputs[i], n, code);
    if code = 0 then
      writeln(PadLeft(Inputs[i], 8), ' -> integer ', n)
    else
    begin
      Val(Inputs[i], r, code);
      if code = 0 then
        writeln(PadLeft(Inputs[i], 8), ' -> real ', r: 0: 2)
      else
        writeln(PadLeft(Inputs[i], 8), ' -> error at ', code);
    end;
  end;
  total := 0;
  for i := 1 to 6 do
  begin
    Val(Inputs[i], n, code);
    if code = 0 then
      total := total + n;
  end;
  writeln('sum of the integers: ', total);
  for i := 1 to 5 do
    write(Roman(i * 397), ' ');
  writeln;
  writeln(Roman(1987), ' ', Roman(2024), ' ', Roman(3999));
  Str(3.14159: 8: 3, s);
  writeln('[', s, ']');
  Str(-255: 6, s);
  writeln('[', s, ']');
  short := 'truncated text';
  writeln(short, ' ', length(short));
  writeln(Repeated('=', 20));
  writeln(Concat('con', 'cat', 'en', 'ation'), ' ', Pos('cat', 'concatenation'));
  s := Copy('abcdefgh', 3, 4);
  writeln(s, ' ', UpCase(s[1]), ' ', ord(s[0]));
end.
