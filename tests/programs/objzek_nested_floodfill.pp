{$mode objzek}
{ Counting the islands of a map with a flood fill written as a nested
  routine that reaches the map and counters of its enclosing routine. }
program objzek_nested_floodfill;

const
  Rows = 8;
  Cols = 16;
  Map: array[0..Rows - 1] of string[Cols] = (
    '~~##~~~~~~~~#~~~',
    '~###~~~##~~~##~~',
    '~~#~~~~##~~~~~~~',
    '~~~~~~~~~~#~~~~~',
    '~##~~~~~~###~~#~',
    '~##~~#~~~~#~~~##',
    '~~~~~##~~~~~~~~#',
    '#~~~~~~~~~~~~~~~');

procedure Survey;
var
  seen: array[0..Rows - 1, 1..Cols] of boolean;
  islands, biggest, size, r, c: integer;

  function Land(row, col: integer): boolean;
  begin
    Result := (row >= 0) and (row < Rows) and (col >= 1) and (col <= Cols)
      and (Map[row][col] = '#');
  end;

  procedure Fill(row, col: integer);
  begin
    if not Land(row, col) or seen[row, col] then
      exit;
    seen[row, col] := true;
    inc(size);
    Fill(row - 1, col);
    Fill(row + 1, col);
    Fill(row, col - 1);
    Fill(row, col + 1);
  end;

  procedure Clear;
  var
    r, c: integer;
  begin
    for r := 0 to Rows - 1 do
      for c := 1 to Cols do
        seen[r, c] := false;
  end;

begin
  Clear;
  islands := 0;
  biggest := 0;
  for r := 0 to Rows - 1 do
    for c := 1 to Cols do
      if Land(r, c) and not seen[r, c] then
      begin
        size := 0;
        Fill(r, c);
        inc(islands);
        writeln('island ', islands, ' at row ', r, ' col ', c, ': ', size, ' cells');
        if size > biggest then
          biggest := size;
      end;
  writeln('islands: ', islands, ', biggest: ', biggest);
end;

function CountChar(const s: string; ch: char): integer;

  function From(i: integer): integer;
  begin
    if i > length(s) then
      Result := 0
    else if s[i] = ch then
      Result := 1 + From(i + 1)
    else
      Result := From(i + 1);
  end;

begin
  Result := From(1);
end;

var
  r, land: integer;

begin
  Survey;
  land := 0;
  for r := 0 to Rows - 1 do
    land := land + CountChar(Map[r], '#');
  writeln('land cells: ', land, ' of ', Rows * Cols);
end.
