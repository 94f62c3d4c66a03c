{ zek-options: -Cr }
{ zek-exit-code: 201 }
{ Range checks: values that fit pass through assignments to subranges,
  bytes and characters; the first one that does not ends the program with
  run-time error 201 before anything else is written. }
program runerror_range_check;

type
  TPercent = 0..100;
  TDigit = '0'..'9';

var
  b: byte;
  p: TPercent;
  d: TDigit;
  i, total: longint;

function percent_of(part, whole: longint): TPercent;
begin
  percent_of := part * 100 div whole;
end;

procedure store(value: longint);
begin
  b := value;
  writeln('stored ', b);
end;

begin
  total := 0;
  for i := 0 to 10 do
  begin
    d := chr(ord('0') + i mod 10);
    write(d);
    total := total + ord(d) - ord('0');
  end;
  writeln(' digit sum ', total);

  p := percent_of(1, 4);
  writeln('a quarter is ', p, '%');
  p := percent_of(4, 4);
  writeln('the whole is ', p, '%');

  store(0);
  store(255);
  i := 100;
  while i < 1000 do
  begin
    store(i);
    i := i + 100;
  end;
  writeln('not reached');
end.
