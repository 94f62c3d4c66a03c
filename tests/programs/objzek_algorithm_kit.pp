{$mode objzek}{$H+}
{$Q-}{$R-}
{ A kit of classic algorithms as they appear in programs written for
  contests and courses: CRC-32 and FNV-1a hashes with wrapping unsigned
  arithmetic, the longest common subsequence with its reconstruction, a
  0/1 knapsack, shortest paths by Floyd-Warshall, the eight queens by
  backtracking on bit masks, the next permutation, modular powers on
  64-bit words and the longest Collatz chain below a bound. }
program objzek_algorithm_kit;

const
  Inf = 1000000;

var
  crcTable: array[0..255] of LongWord;

procedure BuildCrcTable;
var
  n, k: integer;
  c: LongWord;
begin
  for n := 0 to 255 do
  begin
    c := n;
    for k := 1 to 8 do
      if (c and 1) <> 0 then
        c := $EDB88320 xor (c shr 1)
      else
        c := c shr 1;
    crcTable[n] := c;
  end;
end;

function Crc32(const s: string): LongWord;
var
  i: integer;
begin
  result := $FFFFFFFF;
  for i := 1 to length(s) do
    result := crcTable[(result xor ord(s[i])) and $FF] xor (result shr 8);
  result := result xor $FFFFFFFF;
end;

function Fnv1a(const s: string): LongWord;
var
  i: integer;
begin
  result := 2166136261;
  for i := 1 to length(s) do
  begin
    result := result xor ord(s[i]);
    result := result * 16777619;
  end;
end;

function Lcs(const a, b: string): string;
var
  t: array of array of integer;
  i, j: integer;
begin
  setlength(t, length(a) + 1, length(b) + 1);
  for i := 1 to length(a) do
    for j := 1 to length(b) do
      if a[i] = b[j] then
        t[i, j] := t[i - 1, j - 1] + 1
      else if t[i - 1, j] >= t[i, j - 1] then
        t[i, j] := t[i - 1, j]
      else
        t[i, j] := t[i, j - 1];
  result := '';
  i := length(a);
  j := length(b);
  while (i > 0) and (j > 0) do
    if a[i] = b[j] then
    begin
      result := a[i] + result;
      dec(i);
      dec(j);
    end
    else if t[i - 1, j] >= t[i, j - 1] then
      dec(i)
    else
      dec(j);
end;

procedure Knapsack;
const
  Weights: array[1..6] of integer = (12, 7, 11, 8, 9, 5);
  Values: array[1..6] of integer = (24, 13, 23, 15, 16, 9);
  Capacity = 26;
var
  best: array[0..6, 0..Capacity] of integer;
  i, w: integer;
  chosen: string;
begin
  for w := 0 to Capacity do
    best[0, w] := 0;
  for i := 1 to 6 do
    for w := 0 to Capacity do
    begin
      best[i, w] := best[i - 1, w];
      if (Weights[i] <= w) and (best[i - 1, w - Weights[i]] + Values[i] > best[i, w]) then
        best[i, w] := best[i - 1, w - Weights[i]] + Values[i];
    end;
  chosen := '';
  w := Capacity;
  for i := 6 downto 1 do
    if best[i, w] <> best[i - 1, w] then
    begin
      chosen := ' ' + chr(ord('0') + i) + chosen;
      dec(w, Weights[i]);
    end;
  writeln('knapsack: value ', best[6, Capacity], ', items', chosen, ', weight left ', w);
end;

procedure ShortestPaths;
const
  N = 5;
  Edges: array[1..7, 1..3] of integer = (
    (1, 2, 4), (1, 3, 1), (3, 2, 2), (2, 4, 5), (3, 4, 8), (4, 5, 3), (5, 1, 7));
var
  d: array[1..N, 1..N] of integer;
  i, j, k: integer;
begin
  for i := 1 to N do
    for j := 1 to N do
      if i = j then d[i, j] := 0 else d[i, j] := Inf;
  for k := 1 to 7 do
    d[Edges[k, 1], Edges[k, 2]] := Edges[k, 3];
  for k := 1 to N do
    for i := 1 to N do
      for j := 1 to N do
        if d[i, k] + d[k, j] < d[i, j] then
          d[i, j] := d[i, k] + d[k, j];
  for i := 1 to N do
  begin
    write('from ', i, ':');
    for j := 1 to N do
      if d[i, j] >= Inf then write('   -') else write(d[i, j]:4);
    writeln;
  end;
end;

function Queens(n: integer): integer;
var
  all: LongWord;
  count: integer;

  procedure Place(cols, left, right: LongWord);
  var
    free, bit: LongWord;
  begin
    if cols = all then
    begin
      inc(count);
      exit;
    end;
    free := all and not (cols or left or right);
    while free <> 0 do
    begin
      bit := free and (not free + 1);
      free := free xor bit;
      Place(cols or bit, ((left or bit) shl 1) and all, (right or bit) shr 1);
    end;
  end;

begin
  all := (LongWord(1) shl n) - 1;
  count := 0;
  Place(0, 0, 0);
  result := count;
end;

function NextPermutation(var a: array of integer): boolean;
var
  i, j, t: integer;
begin
  i := high(a) - 1;
  while (i >= 0) and (a[i] >= a[i + 1]) do
    dec(i);
  if i < 0 then
    exit(false);
  j := high(a);
  while a[j] <= a[i] do
    dec(j);
  t := a[i]; a[i] := a[j]; a[j] := t;
  inc(i);
  j := high(a);
  while i < j do
  begin
    t := a[i]; a[i] := a[j]; a[j] := t;
    inc(i);
    dec(j);
  end;
  result := true;
end;

function MulMod(a, b, m: QWord): QWord;
begin
  result := 0;
  a := a mod m;
  while b > 0 do
  begin
    if odd(b) then
      result := (result + a) mod m;
    a := (a * 2) mod m;
    b := b shr 1;
  end;
end;

function PowMod(b, e, m: QWord): QWord;
begin
  result := 1 mod m;
  b := b mod m;
  while e > 0 do
  begin
    if odd(e) then
      result := MulMod(result, b, m);
    b := MulMod(b, b, m);
    e := e shr 1;
  end;
end;

procedure Collatz(limit: integer);
var
  start, bestStart, steps, bestSteps: integer;
  v: Int64;
begin
  bestStart := 1;
  bestSteps := 0;
  for start := 1 to limit - 1 do
  begin
    v := start;
    steps := 0;
    while v <> 1 do
    begin
      if odd(v) then v := 3 * v + 1 else v := v div 2;
      inc(steps);
    end;
    if steps > bestSteps then
    begin
      bestSteps := steps;
      bestStart := start;
    end;
  end;
  writeln('collatz below ', limit, ': ', bestStart, ' takes ', bestSteps, ' steps');
end;

var
  perm: array[0..3] of integer;
  count, i: integer;
  line: string;

begin
  BuildCrcTable;
  writeln('crc32 ', hexstr(Crc32('The quick brown fox jumps over the lazy dog'), 8),
          ' ', hexstr(Crc32(''), 8), ' ', hexstr(Crc32('123456789'), 8));
  writeln('fnv1a ', hexstr(Fnv1a('hello'), 8), ' ', Fnv1a(''));
  writeln('lcs "', Lcs('AGGTAB', 'GXTXAYB'), '" "', Lcs('democrat', 'republican'), '"');
  Knapsack;
  ShortestPaths;
  write('queens:');
  for i := 4 to 9 do
    write(' ', Queens(i));
  writeln;
  for i := 0 to 3 do
    perm[i] := i + 1;
  perm[2] := 2;
  count := 1;
  line := '';
  repeat
    if count <= 4 then
      line := line + chr(48 + perm[0]) + chr(48 + perm[1]) + chr(48 + perm[2]) + chr(48 + perm[3]) + ' ';
    if not NextPermutation(perm) then
      break;
    inc(count);
  until false;
  writeln('permutations of 1224: ', count, ', first ', line);
  writeln('2^100 mod 1000000007 = ', PowMod(2, 100, 1000000007));
  writeln('3^(2^61-2) mod 2^61-1 = ', PowMod(3, QWord(1) shl 61 - 2, QWord(1) shl 61 - 1));
  writeln('7^123456789 mod 9223372036854775783 = ', PowMod(7, 123456789, 9223372036854775783));
  Collatz(10000);
end.
