{$mode delphi}
{ try/finally without exceptions: Exit, Break and Continue leave protected
  blocks, each finally part runs exactly once and in nesting order, and
  the routines' strings are released on the way out. }
program delphi_finally_flow;

var
  log: string;
  finallies: Integer;

function Digit(i: Integer): Char;
begin
  Result := Chr(Ord('0') + i);
end;

procedure Note(const s: string);
begin
  if log <> '' then
    log := log + ' ';
  log := log + s;
end;

procedure Flush(const title: string);
begin
  Writeln(title, ': ', log);
  log := '';
end;

function FirstNegative(const a: array of Integer): Integer;
var
  i: Integer;
begin
  Result := -1;
  for i := 0 to High(a) do
    try
      if a[i] < 0 then
      begin
        Result := i;
        Exit;
      end;
    finally
      Inc(finallies);
    end;
  Note('none');
end;

procedure BreakAndContinue;
var
  i: Integer;
begin
  for i := 1 to 9 do
  begin
    try
      if i mod 2 = 0 then
        Continue;
      if i = 7 then
        Break;
      Note('body' + Digit(i));
    finally
      Note('fin' + Digit(i));
    end;
    Note('after' + Digit(i));
  end;
  Note('done');
end;

function Nested(n: Integer): string;
var
  local: string;
begin
  local := 'L';
  Result := 'start';
  try
    Note('outer');
    try
      Note('inner');
      if n > 0 then
      begin
        Result := 'early';
        Exit;
      end;
      Note('through');
    finally
      local := local + 'i';
      Note('fin-inner');
    end;
    Result := 'late';
  finally
    Note('fin-outer-' + local);
  end;
  Note('end');
end;

function Countdown(n: Integer): string;
var
  k: Integer;
  trail: string;
begin
  trail := '';
  k := n;
  while True do
  begin
    try
      Dec(k);
      trail := trail + Digit(k);
      if k = 0 then
        Exit(trail + '!');
      if k mod 3 = 0 then
        Continue;
      trail := trail + '.';
    finally
      Inc(finallies);
    end;
  end;
end;

var
  i, j, k, count: Integer;
  s: string;

begin
  log := '';
  finallies := 0;
  Writeln('first negative at ', FirstNegative([3, 1, -4, 1, -5]), ', finally parts ', finallies);
  finallies := 0;
  Writeln('first negative at ', FirstNegative([2, 7]), ', finally parts ', finallies);
  Flush('log');

  BreakAndContinue;
  Flush('loop');

  s := Nested(1);
  Flush('nested(1) = ' + s);
  s := Nested(0);
  Flush('nested(0) = ' + s);

  count := 0;
  finallies := 0;
  for i := 1 to 3 do
    for j := 1 to 3 do
      try
        if j = 2 then
          Break;
        Inc(count);
      finally
        Inc(finallies);
      end;
  Writeln('inner breaks: count ', count, ', finally parts ', finallies);

  k := 0;
  repeat
    try
      Inc(k);
      if k < 3 then
        Continue;
      Note('k' + Digit(k));
    finally
      Note('f' + Digit(k));
    end;
  until k >= 4;
  Flush('repeat');

  finallies := 0;
  Writeln('countdown ', Countdown(7), ', finally parts ', finallies);
end.
