program controlflow;

var
  i, j, k, sum: LongInt;
  b: Byte;
  q: Boolean64;
  t: Boolean;
  big: QWord;

{ unsigned selector: labels 0, 1 and 5..9 with an else part }
function classify(v: Byte): LongInt;
begin
  case v of
    0: classify := 10;
    1: classify := 11;
    5..9: classify := 12;
  else
    classify := 13;
  end;
end;

{ signed selector with negative labels and adjacent ranges }
function signclass(v: ShortInt): LongInt;
begin
  case v of
    -128..-100: signclass := 1;
    -1: signclass := 2;
    1..3: signclass := 3;
    4..6: signclass := 4;
    127: signclass := 5;
  else
    signclass := 0;
  end;
end;

{ signed selector without negative labels }
function longclass(v: LongInt): LongInt;
begin
  longclass := 29;
  case v of
    0: longclass := 20;
    1: longclass := 21;
    3..4: longclass := 22;
    1000: longclass := 23;
  end;
end;

{ an empty statement and the highest QWord as labels }
function qclass(v: QWord): LongInt;
begin
  qclass := 0;
  case v of
    1: ;
    2..3: qclass := 1;
    18446744073709551615: qclass := 2;
  end;
end;

{ exit from a repeat loop inside an endless while loop }
function firstsquareabove(limit: LongInt): LongInt;
var
  n: LongInt;
begin
  firstsquareabove := -1;
  n := 0;
  while true do
    repeat
      n := n + 1;
      if n * n > limit then
        exit(n);
    until n mod 4 = 0;
end;

begin
  for i := 0 to 11 do
    write(classify(i), ' ');
  writeln(classify(255));

  write(signclass(-128), ' ', signclass(-100), ' ', signclass(-99), ' ');
  write(signclass(-2), ' ', signclass(-1), ' ', signclass(0), ' ');
  write(signclass(1), ' ', signclass(3), ' ', signclass(4), ' ', signclass(6), ' ');
  writeln(signclass(7), ' ', signclass(126), ' ', signclass(127));

  write(longclass(-5), ' ', longclass(0), ' ', longclass(1), ' ', longclass(2), ' ');
  write(longclass(3), ' ', longclass(4), ' ', longclass(5), ' ', longclass(999), ' ');
  writeln(longclass(1000), ' ', longclass(1001));

  big := 18446744073709551615;
  writeln(qclass(1), ' ', qclass(3), ' ', qclass(big), ' ', qclass(big - 1));

  { while: continue re-tests, break leaves }
  i := 0;
  sum := 0;
  while i < 20 do
  begin
    i := i + 1;
    if i mod 3 = 0 then
      continue;
    if i > 10 then
      break;
    sum := sum + i;
  end;
  writeln(i, ' ', sum);

  { repeat: continue reaches the test, break leaves }
  i := 0;
  sum := 0;
  repeat
    i := i + 1;
    if i mod 2 = 1 then
      continue;
    sum := sum + i;
    if sum > 20 then
      break;
  until i >= 100;
  writeln(i, ' ', sum);

  i := 0;
  repeat
    i := i + 1;
    if i >= 5 then
      continue;
  until i >= 5;
  t := true;
  j := 0;
  repeat
    j := j + 1;
  until t;
  writeln(i, ' ', j);

  { break leaves only the inner loop }
  sum := 0;
  for i := 1 to 3 do
    for j := 1 to 10 do
    begin
      if j > i then
        break;
      sum := sum + j;
    end;
  writeln(sum);

  { case statements inside a loop branch to its labels }
  sum := 0;
  i := 0;
  while true do
  begin
    i := i + 1;
    case i of
      1, 2: continue;
      3..5: sum := sum + i;
      6: break;
    end;
    sum := sum + 100;
  end;
  writeln(i, ' ', sum);

  { 64-bit boolean conditions }
  q := true;
  k := 0;
  while q do
  begin
    k := k + 1;
    if k = 3 then
      q := false;
  end;
  if q then
    writeln(k, ' q')
  else
    writeln(k, ' not q');

  writeln(firstsquareabove(50));

  for b := 0 to 10 do
    if b in [1, 3, 5..9] then
      write('x')
    else
      write('.');
  writeln;
end.
