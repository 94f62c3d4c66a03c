{$mode objzek}
program records_escape;
{ Loops over the fields of a local record that are left by an exception
  caught in the same routine, by exit through a finally part, or by a goto;
  the record keeps every field written before the loop was left. }
{$goto on}
type
  EStop = class
    Message: AnsiString;
    constructor Create(const text: AnsiString);
  end;
  TRec = record
    count, total: LongInt;
  end;

constructor EStop.Create(const text: AnsiString);
begin
  Message := text;
end;

procedure Caught;
var
  r: TRec;
begin
  r.count := 0;
  r.total := 0;
  try
    while r.count < 100 do
    begin
      Inc(r.count);
      r.total := r.total + r.count;
      if r.total > 20 then raise EStop.Create('stop');
    end;
  except
    on e: EStop do WriteLn('caught ', e.Message, ' at ', r.count, ' ', r.total);
  end;
end;

procedure LeaveByExit;
var
  r: TRec;
begin
  r.count := 0;
  r.total := 1;
  try
    repeat
      Inc(r.count);
      r.total := r.total * 2;
      if r.count = 5 then exit;
    until r.count > 10;
  finally
    WriteLn('finally ', r.count, ' ', r.total);
  end;
end;

procedure Jump;
label
  done;
var
  r: TRec;
begin
  r.count := 0;
  r.total := 0;
  while True do
  begin
    Inc(r.count);
    r.total := r.total + 3;
    if r.count = 4 then goto done;
  end;
done:
  WriteLn('jump ', r.count, ' ', r.total);
end;

begin
  Caught;
  LeaveByExit;
  Jump;
end.
