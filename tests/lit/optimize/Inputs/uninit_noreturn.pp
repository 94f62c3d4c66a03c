program uninit_noreturn;
{$mode objzek}
{ A function whose body cannot return has no result to set: it raises,
  halts or loops for ever. A body that may still return is reported. }
type E = class(TObject) end;
function Raises: LongInt;
begin
  raise E.Create;
end;
function Loops: LongInt;
begin
  while True do ;
end;
function Repeats: LongInt;
begin
  repeat until False;
end;
function Halts: LongInt;
begin
  Halt(1);
end;
function ExitFirst(k: LongInt): LongInt;
begin
  if k > 0 then Exit;
  raise E.Create;
end;
function Breaks: LongInt;
begin
  while True do Break;
end;
begin
  writeln(ExitFirst(1), Breaks);
  if ParamCount > 99 then writeln(Raises, Loops, Repeats, Halts);
end.
