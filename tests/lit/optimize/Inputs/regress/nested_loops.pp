program nested_loops;
{ Nested for, while and repeat loops that leave and skip iterations with
  break and continue, and loops whose bounds are constants. }
var
  i, j, k, total, steps: LongInt;
  grid: array[1..5, 1..5] of LongInt;
begin
  total := 0;
  for i := 1 to 10 do
  begin
    if i mod 3 = 0 then continue;
    for j := 1 to 10 do
    begin
      if j > i then break;
      if (i + j) mod 4 = 0 then continue;
      total := total + i * j;
    end;
  end;
  WriteLn('for/for: ', total);

  total := 0;
  i := 0;
  while i < 20 do
  begin
    Inc(i);
    if odd(i) then continue;
    j := i;
    repeat
      Dec(j, 3);
      if j < 2 then break;
      total := total + j;
    until j <= 0;
    if total > 500 then break;
  end;
  WriteLn('while/repeat: ', total, ' at ', i);

  for i := 1 to 5 do
    for j := 1 to 5 do
      grid[i, j] := i * 10 + j;
  total := 0;
  for i := 5 downto 1 do
    for j := 1 to 5 do
    begin
      if grid[i, j] mod 7 = 0 then break;
      total := total + grid[i, j];
    end;
  WriteLn('grid: ', total);

  { Short loops with constant bounds. }
  total := 0;
  for i := 1 to 3 do total := total + i;
  for i := 4 downto 2 do total := total * i;
  WriteLn('short: ', total);

  { A counter that is not used inside the loop. }
  steps := 0;
  k := 7;
  for i := 1 to k do Inc(steps, 2);
  for i := 3 to k do Inc(steps);
  for i := 9 to k do Inc(steps, 100);
  WriteLn('steps: ', steps);

  { The counter keeps its last value after a loop left by break. }
  for i := 1 to 100 do
    if i * i > 50 then break;
  WriteLn('first square above 50: ', i);

  { Loops with a goto-free exit through a nested procedure-less flag. }
  total := 0;
  for i := 1 to 4 do
  begin
    k := 0;
    while True do
    begin
      Inc(k);
      if k >= i then break;
    end;
    total := total + k;
  end;
  WriteLn('while true: ', total);
end.
