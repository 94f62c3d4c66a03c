{$mode objzek}
{ Numbered log messages; the unit announces its own start and end. }
unit shoplog;

interface

procedure Log(const msg: string);
function MessageCount: integer;

implementation

var
  counter: integer;

procedure Log(const msg: string);
begin
  inc(counter);
  writeln('[', counter, '] ', msg);
end;

function MessageCount: integer;
begin
  Result := counter;
end;

initialization
  counter := 0;
  Log('log opened');

finalization
  Log('log closed');
end.
