{$mode objzek}
{ Statistics over parts of long series: readings kept in arrays with low
  bounds other than 0 and more than 128 elements, handed to routines with
  open-array parameters whole, as Slice of their first elements, and as
  ranges; routines that pass a Slice of their own open array on; the
  classification of each window by a case over a Boolean expression. }
program objzek_slice_windows;

type
  TReadings = array[1..300] of LongInt;
  TShifted = array[-50..149] of LongInt;

var
  Daily: TReadings;
  Offsets: TShifted;
  Short: array[0..9] of LongInt;
  i, n: LongInt;

function Sum(const xs: array of LongInt): Int64;
var
  k: LongInt;
begin
  Result := 0;
  for k := Low(xs) to High(xs) do
    Result := Result + xs[k];
end;

function Mean(const xs: array of LongInt): LongInt;
begin
  if Length(xs) = 0 then
    Result := 0
  else
    Result := Sum(xs) div Length(xs);
end;

function Peak(const xs: array of LongInt): LongInt;
var
  k: LongInt;
begin
  Result := xs[0];
  for k := 1 to High(xs) do
    if xs[k] > Result then
      Result := xs[k];
end;

{ The mean of the first count elements of a series, through a Slice of the
  open array this routine was given. }
function HeadMean(const xs: array of LongInt; count: LongInt): LongInt;
begin
  if count > Length(xs) then
    count := Length(xs);
  Result := Mean(Slice(xs, count));
end;

procedure Describe(const name: string; const xs: array of LongInt);
begin
  write(name, ': ', Length(xs), ' values, high ', High(xs), ', sum ', Sum(xs),
    ', mean ', Mean(xs), ', peak ', Peak(xs));
  case Mean(xs) > Peak(xs) div 2 of
    True: writeln(', even');
    False: writeln(', spiky');
  end;
end;

{ The running means over windows of width w, by the Slice of a copy that
  starts at each window. }
procedure Windows(const xs: array of LongInt; w: LongInt);
var
  start, k: LongInt;
  window: array of LongInt;
begin
  SetLength(window, Length(xs));
  write('windows of ', w, ':');
  start := 0;
  while start + w <= Length(xs) do
  begin
    for k := 0 to w - 1 do
      window[k] := xs[start + k];
    write(' ', Mean(Slice(window, w)));
    start := start + w;
  end;
  writeln;
end;

{ The position of the first value at or above a limit, checked against
  the High of the slice it was given. }
function FirstAtLeast(const xs: array of LongInt; limit: LongInt): LongInt;
var
  k: LongInt;
begin
  Result := -1;
  for k := 0 to High(xs) do
    if xs[k] >= limit then
    begin
      Result := k;
      Exit;
    end;
end;

procedure Grade(const xs: array of LongInt);
var
  k: LongInt;
  above, below: LongInt;
begin
  above := 0;
  below := 0;
  for k := 0 to High(xs) do
    case xs[k] >= Mean(xs) of
      True: Inc(above);
      False: Inc(below);
    end;
  writeln('grade: ', above, ' at or above the mean, ', below, ' below');
end;

procedure Flags(const xs: array of LongInt);
var
  b: Boolean;
  k, hits: LongInt;
begin
  { Once for the odd values, once for the even ones: the loop runs over
    the Booleans from False to the value of a comparison. }
  for b := False to Length(xs) = 10 do
  begin
    hits := 0;
    for k := 0 to High(xs) do
      if Odd(xs[k]) = b then
        Inc(hits);
    writeln('odd = ', b, ': ', hits);
  end;
end;

begin
  for i := 1 to 300 do
    Daily[i] := (i * 37) mod 101 + i div 10;
  for i := -50 to 149 do
    Offsets[i] := i * i - 40 * i;
  for i := 0 to 9 do
    Short[i] := 10 * (i + 1);

  Describe('daily', Daily);
  Describe('offsets', Offsets);
  Describe('short', Short);
  Describe('daily head', Slice(Daily, 129));
  Describe('offsets head', Slice(Offsets, 3));
  Describe('daily middle', Daily[140..160]);

  writeln('head means: ', HeadMean(Daily, 7), ' ', HeadMean(Daily, 200), ' ',
    HeadMean(Short, 3), ' ', HeadMean(Short, 50));
  n := 4;
  writeln('sum of ', n, ' shifted: ', Sum(Slice(Offsets, n)));

  Windows(Short, 3);
  Windows(Slice(Daily, 40), 8);
  Windows(Slice(Offsets, 200), 50);

  writeln('first at least 100: ', FirstAtLeast(Daily, 100), ' ',
    FirstAtLeast(Slice(Daily, 20), 100), ' ', FirstAtLeast(Offsets, 5000));
  Grade(Short);
  Grade(Slice(Daily, 150));
  Flags(Short);
  Flags(Slice(Daily, 5));
end.
