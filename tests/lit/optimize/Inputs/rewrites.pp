{ Small programs in one: loops with break and continue, nested routines,
  records read and written in loops, string building, tail recursion, case
  over an enumeration, constant arithmetic, Inc and Dec and in-place
  operators, and values stored and overwritten.  Its output must not
  depend on the optimisation level. }
program rewrites;

type
  TColour = (red, green, blue, yellow);
  TPoint = record
    x, y: LongInt;
  end;

var
  total: LongInt;
  points: array[1..5] of TPoint;

function gcd(a, b: LongInt): LongInt;
begin
  if b = 0 then gcd := a else gcd := gcd(b, a mod b)
end;

function power(base, exponent, acc: Int64): Int64;
begin
  if exponent = 0 then power := acc
  else power := power(base, exponent - 1, acc * base)
end;

procedure count_down(var sum: LongInt; n: LongInt);
begin
  if n > 0 then
  begin
    sum := sum + n;
    count_down(sum, n - 1)
  end
end;

function depth(n: LongInt): LongInt;
begin
  if n = 0 then depth := 7 else depth := depth(n - 1)
end;

function outer(n: LongInt): LongInt;
var k: LongInt;
  procedure bump;
  begin
    k := k + n
  end;
begin
  k := 1;
  bump;
  bump;
  outer := k
end;

function name_of(c: TColour): string;
begin
  case c of
    red: name_of := 'red';
    green: name_of := 'green';
    blue: name_of := 'blue';
  else
    name_of := 'other'
  end
end;

procedure loops;
var i, j, found: LongInt;
begin
  found := 0;
  for i := 1 to 10 do
  begin
    if i mod 3 = 0 then continue;
    for j := 1 to 10 do
    begin
      if j > i then break;
      if (i * j) mod 7 = 0 then Inc(found)
    end;
    if found > 5 then break
  end;
  WriteLn('loops ', i, ' ', found)
end;

procedure stores;
var x, y, z: LongInt; b: Byte; s: ShortInt; w: Word;
begin
  x := 1;
  x := 2;
  y := x;
  z := 5;
  z := z + 1;
  z := z * 2;
  WriteLn('stores ', x, ' ', y, ' ', z);
  b := 250;
  b := b + 10;
  s := -100;
  s := -s;
  w := 3;
  w := w xor 5;
  w := w or 8;
  w := not w;
  WriteLn('bytes ', b, ' ', s, ' ', w);
  x := 10;
  if y > 1 then x := x + 1 else x := x - 1;
  y := x;
  Dec(y, 3);
  Inc(y);
  WriteLn('branch ', x, ' ', y)
end;

procedure records;
var i: LongInt; sum: TPoint;
begin
  for i := 1 to 5 do
  begin
    points[i].x := i;
    points[i].y := i * i
  end;
  sum.x := 0;
  sum.y := 0;
  for i := 1 to 5 do
  begin
    sum.x := sum.x + points[i].x;
    sum.y := sum.y + points[i].y
  end;
  WriteLn('records ', sum.x, ' ', sum.y)
end;

procedure strings;
var s: string; i: LongInt; c: TColour;
begin
  s := '';
  for i := 1 to 5 do
    s := s + Chr(Ord('a') + i - 1);
  for c := red to yellow do
    s := s + ' ' + name_of(c);
  WriteLn('strings ', s)
end;

const
  k1 = 6 * 7;
  k2 = k1 div 5 + k1 mod 5;

begin
  loops;
  stores;
  records;
  strings;
  total := 0;
  count_down(total, 100);
  WriteLn('tail ', gcd(1071, 462), ' ', power(3, 20, 1), ' ', total, ' ', depth(1000));
  WriteLn('nested ', outer(4));
  WriteLn('constants ', k1, ' ', k2, ' ', k1 * k2 - 3)
end.
