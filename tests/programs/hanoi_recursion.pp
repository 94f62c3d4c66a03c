{ Classic recursion: the towers of Hanoi, the Ackermann function, the
  permutations of a word and the eight queens. }
program hanoi_recursion;

var
  moves: longint;
  queens: array[1..8] of integer;
  solutions: integer;
  firstSolution: string[8];
  word: string[4];

procedure hanoi(n: integer; src, dst, via: char; show: boolean);
begin
  if n = 0 then
    exit;
  hanoi(n - 1, src, via, dst, show);
  inc(moves);
  if show then
    writeln('move disk ', n, ' from ', src, ' to ', dst);
  hanoi(n - 1, via, dst, src, show);
end;

function ackermann(m, n: longint): longint;
begin
  if m = 0 then
    ackermann := n + 1
  else if n = 0 then
    ackermann := ackermann(m - 1, 1)
  else
    ackermann := ackermann(m - 1, ackermann(m, n - 1));
end;

procedure permute(var s: string; k: integer; var count: integer);
var
  i: integer;
  c: char;
begin
  if k = length(s) then
  begin
    inc(count);
    write(s, ' ');
    exit;
  end;
  for i := k to length(s) do
  begin
    c := s[k]; s[k] := s[i]; s[i] := c;
    permute(s, k + 1, count);
    c := s[k]; s[k] := s[i]; s[i] := c;
  end;
end;

function safe(row, col: integer): boolean;
var
  r: integer;
begin
  safe := true;
  for r := 1 to row - 1 do
    if (queens[r] = col) or (abs(queens[r] - col) = row - r) then
    begin
      safe := false;
      exit;
    end;
end;

procedure place(row: integer);
var
  col, r: integer;
begin
  if row > 8 then
  begin
    inc(solutions);
    if solutions = 1 then
    begin
      firstSolution := '';
      for r := 1 to 8 do
        firstSolution := firstSolution + chr(ord('0') + queens[r]);
    end;
    exit;
  end;
  for col := 1 to 8 do
    if safe(row, col) then
    begin
      queens[row] := col;
      place(row + 1);
    end;
end;

var
  n: integer;

begin
  moves := 0;
  hanoi(3, 'A', 'C', 'B', true);
  writeln('3 disks: ', moves, ' moves');
  moves := 0;
  hanoi(16, 'A', 'C', 'B', false);
  writeln('16 disks: ', moves, ' moves');
  writeln('ackermann(2, 3) = ', ackermann(2, 3));
  writeln('ackermann(3, 3) = ', ackermann(3, 3));
  word := 'abcd';
  n := 0;
  permute(word, 1, n);
  writeln;
  writeln(n, ' permutations');
  solutions := 0;
  place(1);
  writeln('eight queens: ', solutions, ' solutions, first ', firstSolution);
end.
