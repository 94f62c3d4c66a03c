{$mode iso}
{ Depth-first searches that give up the rest of the search with a goto as
  soon as they succeed, the way standard Pascal leaves a recursion: a maze
  walk whose cells are two-bit fields of packed arrays, the eight queens
  with packed boolean arrays for the attacked lines, and a step budget
  whose exhaustion leaves everything for a label of the main program. }
program iso_maze_search(output);

label
  90;

const
  rows = 9;
  cols = 15;
  maxpath = 135;
  maxqueens = 8;

type
  cell = (wall, open, goal, trail);
  line = packed array[1..cols] of cell;
  grid = packed array[1..rows] of line;
  picture = packed array[1..cols] of char;
  column = 1..maxqueens;

var
  maze: grid;
  pathr, pathc: array[1..maxpath] of integer;
  pathlen, steps, budget: integer;
  n: integer;

procedure readrow(r: integer; p: picture);
var
  c: integer;
begin
  for c := 1 to cols do
    case p[c] of
      '#': maze[r][c] := wall;
      ' ': maze[r][c] := open;
      'G': maze[r][c] := goal
    end
end;

procedure spend;
begin
  steps := steps + 1;
  if steps > budget then
  begin
    writeln('budget of ', budget: 1, ' steps exhausted');
    goto 90
  end
end;

procedure showmaze;
var
  r, c: integer;
begin
  for r := 1 to rows do
  begin
    for c := 1 to cols do
      case maze[r][c] of
        wall: write('#');
        open: write(' ');
        goal: write('G');
        trail: write('.')
      end;
    writeln
  end
end;

{ Walks from (r0, c0) to the goal; the first way found ends the search. }
procedure solve(r0, c0: integer);
label
  5;
var
  r, c, kinds: integer;

  procedure explore(r, c, depth: integer);
  begin
    spend;
    if maze[r][c] = goal then
    begin
      pathlen := depth;
      goto 5
    end;
    if maze[r][c] = open then
    begin
      maze[r][c] := trail;
      pathr[depth] := r;
      pathc[depth] := c;
      explore(r - 1, c, depth + 1);
      explore(r, c + 1, depth + 1);
      explore(r + 1, c, depth + 1);
      explore(r, c - 1, depth + 1);
      maze[r][c] := open
    end
  end;

begin
  pathlen := 0;
  explore(r0, c0, 1);
  writeln('no way from ', r0: 1, ',', c0: 1);
5:
  if pathlen > 0 then
  begin
    writeln('way from ', r0: 1, ',', c0: 1, ' in ', pathlen - 1: 1, ' steps');
    { The cells of the way are still marked: their kinds, read straight
      out of the packed rows as arguments. }
    kinds := 0;
    for r := 1 to rows do
      for c := 1 to cols do
        if maze[r][c] = trail then
          kinds := kinds + 1;
    writeln('marked cells ', kinds: 1, ', first ', ord(maze[pathr[1]][pathc[1]]): 1,
            ', last ', ord(maze[pathr[pathlen - 1]][pathc[pathlen - 1]]): 1);
    showmaze;
    for r := 1 to rows do
      for c := 1 to cols do
        if maze[r][c] = trail then
          maze[r][c] := open
  end
end;

{ The first placement of n queens, row by row. }
procedure queens(n: integer);
label
  6;
var
  place: array[column] of column;
  usedcol: packed array[column] of boolean;
  up: packed array[2..16] of boolean;
  down: packed array[-7..7] of boolean;
  i, tries: integer;
  found: boolean;

  procedure setrow(row: integer);
  var
    col: integer;
  begin
    for col := 1 to n do
    begin
      tries := tries + 1;
      if not usedcol[col] and not up[row + col] and not down[row - col] then
      begin
        place[row] := col;
        if row = n then
        begin
          found := true;
          goto 6
        end;
        usedcol[col] := true;
        up[row + col] := true;
        down[row - col] := true;
        setrow(row + 1);
        usedcol[col] := false;
        up[row + col] := false;
        down[row - col] := false
      end
    end
  end;

begin
  for i := 1 to maxqueens do
    usedcol[i] := false;
  for i := 2 to 16 do
    up[i] := false;
  for i := -7 to 7 do
    down[i] := false;
  tries := 0;
  found := false;
  setrow(1);
6:
  if found then
  begin
    write(n: 1, ' queens after ', tries: 3, ' tries:');
    for i := 1 to n do
      write(' ', place[i]: 1);
    writeln
  end
  else
    writeln(n: 1, ' queens: none after ', tries: 1, ' tries')
end;

begin
  readrow(1, '###############');
  readrow(2, '#     #       #');
  readrow(3, '# ### # ##### #');
  readrow(4, '#   #   #   # #');
  readrow(5, '### ##### # # #');
  readrow(6, '#   #     #   #');
  readrow(7, '# ### ####### #');
  readrow(8, '#     #      G#');
  readrow(9, '###############');
  budget := 10000;
  steps := 0;
  solve(2, 2);
  writeln('steps ', steps: 1);
  { Walled in: the search runs out without a way. }
  maze[7][14] := wall;
  maze[8][13] := wall;
  steps := 0;
  solve(6, 2);
  writeln('steps ', steps: 1);
  maze[7][14] := open;
  for n := 1 to maxqueens do
    queens(n);
  steps := 0;
  budget := 25;
  solve(4, 2);
  writeln('not reached');
90:
  writeln('after ', steps: 1, ' steps');
  showmaze
end.
