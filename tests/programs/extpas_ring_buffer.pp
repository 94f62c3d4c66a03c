{$mode extendedpascal}
{ A ring buffer of readings with running statistics: a moving average, the
  minimum and maximum of the window, and alarms chosen by a case with an
  otherwise branch. }
program extpas_ring_buffer(output);

const
  window = 5;

type
  slot = 0..window - 1;
  ring = record
    data: array[slot] of real;
    next: slot;
    filled: 0..window
  end;
  level = (low, normal, high, critical);

var
  r: ring;
  i: integer;
  reading: real;
  readings: array[1..12] of real;

procedure init(var b: ring);
begin
  b.next := 0;
  b.filled := 0
end;

procedure push(var b: ring; x: real);
begin
  b.data[b.next] := x;
  b.next := (b.next + 1) mod window;
  if b.filled < window then
    b.filled := b.filled + 1
end;

function average(var b: ring): real;
var
  i: integer;
  s: real;
begin
  s := 0;
  for i := 0 to b.filled - 1 do
    s := s + b.data[i];
  average := s / b.filled
end;

function spread(var b: ring): real;
var
  i: integer;
  lo, hi: real;
begin
  lo := b.data[0];
  hi := b.data[0];
  for i := 1 to b.filled - 1 do
  begin
    if b.data[i] < lo then lo := b.data[i];
    if b.data[i] > hi then hi := b.data[i]
  end;
  spread := hi - lo
end;

function classify(x: real): level;
begin
  case trunc(x) div 10 of
    0, 1: classify := low;
    2, 3, 4: classify := normal;
    5, 6: classify := high
  otherwise
    classify := critical
  end
end;

begin
  readings[1] := 12.5; readings[2] := 18.0; readings[3] := 24.5;
  readings[4] := 31.0; readings[5] := 38.5; readings[6] := 47.0;
  readings[7] := 55.5; readings[8] := 63.0; readings[9] := 71.5;
  readings[10] := 66.0; readings[11] := 52.5; readings[12] := 40.0;
  init(r);
  for i := 1 to 12 do
  begin
    reading := readings[i];
    push(r, reading);
    write(i: 2, ' ', reading: 6: 1, ' avg ', average(r): 6: 2, ' spread ', spread(r): 5: 1, ' ');
    case classify(average(r)) of
      low: writeln('low');
      normal: writeln('normal');
      high: writeln('high')
    otherwise
      writeln('critical')
    end
  end
end.
