{ A weather log in Extended Pascal: each record is a line of text
  ("day low high rain-flag") that readstr takes apart; the summary lines
  are built with writestr and printed, and a record that is no valid line
  is caught before readstr reads it. }
program extpas_strio_weather(output);

{$mode extendedpascal}

const
  days = 8;

type
  line = shortstring;
  weekday = (mon, tue, wed, thu, fri, sat, sun);
  reading = record
    day: integer;
    low, high: real;
    rain: char;
  end;

var
  log: array[1..days] of line;
  data: array[1..days] of reading;
  count: integer;
  i: integer;
  summary: line;
  warmest, coldest: integer;
  sum: real;
  rainy: integer;

{ A line is valid when it holds four fields. }
function fields(s: line): integer;
var
  k, n: integer;
  inword: boolean;
begin
  n := 0;
  inword := false;
  for k := 1 to length(s) do
    if s[k] = ' ' then
      inword := false
    else if not inword then
    begin
      inword := true;
      n := n + 1
    end;
  fields := n
end;

procedure load;
begin
  log[1] := '1 4.5 11.0 n';
  log[2] := '2 6.25 13.5 y';
  log[3] := '3 -1.5 7.75 n';
  log[4] := '4 2.0';
  log[5] := '5 3.0 9.5 y';
  log[6] := '6 8.0 17.25 n';
  log[7] := '7 5.5 12.0 y';
  log[8] := '8 -3.25 2.5 n'
end;

procedure parse;
var
  k: integer;
  r: reading;
begin
  count := 0;
  for k := 1 to days do
    if fields(log[k]) <> 4 then
      writeln('record ', k:1, ' skipped: "', log[k], '"')
    else
    begin
      { A character is read as it comes: the first is the blank after the
        number, the second the flag. }
      readstr(log[k], r.day, r.low, r.high, r.rain, r.rain);
      count := count + 1;
      data[count] := r
    end
end;

function dayname(d: integer): line;
var
  s: line;
begin
  case weekday((d - 1) mod 7) of
    mon: s := 'Monday';
    tue: s := 'Tuesday';
    wed: s := 'Wednesday';
    thu: s := 'Thursday';
    fri: s := 'Friday';
    sat: s := 'Saturday';
    sun: s := 'Sunday'
  end;
  { Three letters of the name. }
  writestr(s, s:3);
  dayname := s
end;

begin
  load;
  parse;
  sum := 0;
  rainy := 0;
  warmest := 1;
  coldest := 1;
  for i := 1 to count do
    with data[i] do
    begin
      writestr(summary, 'day ', day:1, ' (', dayname(day), '): ',
        low:6:2, ' to ', high:6:2, ', mean ', (low + high) / 2:5:2,
        ', rain ', rain = 'y');
      writeln(summary);
      sum := sum + (low + high) / 2;
      if rain = 'y' then
        rainy := rainy + 1;
      if high > data[warmest].high then
        warmest := i;
      if low < data[coldest].low then
        coldest := i
    end;
  writestr(summary, count:1, ' days, mean ', sum / count:0:3, ', ', rainy:1, ' with rain');
  writeln(summary);
  writestr(summary, 'warmest day ', data[warmest].day:1, ', coldest day ', data[coldest].day:1);
  writeln(summary);
  { The field widths of writestr cut nothing but strings and booleans. }
  writestr(summary, 'abcdef':3, '|', 12345:2, '|', true:2, '|');
  writeln(summary)
end.
