program uninit_paths;
{$mode objzek}
{ Values that are set before they are read on every path that reads them:
  Halt and RunError end their path; an initialised local has its value;
  a nested routine or a called procedure may set what it uses. }
var g, g2: LongInt;
function ByHalt(k: LongInt): LongInt;
var r: LongInt;
begin
  if k > 0 then r := k else Halt(3);
  ByHalt := r;
end;
function ByRunError(k: LongInt): LongInt;
var r: LongInt;
begin
  if k > 0 then r := k else RunError(201);
  Result := r;
end;
function ExitOrHalt(k: LongInt): LongInt;
begin
  if k > 0 then Exit(k);
  Halt(2);
end;
procedure Initialised;
var x: LongInt = 7; arr: array[1..3] of LongInt = (1, 2, 3); e: LongInt;
begin
  for e in arr do write(e);
  writeln(x);
end;
function ViaNested(k: LongInt): LongInt;
  procedure SetIt;
  begin
    ViaNested := k * 2;
  end;
begin
  SetIt;
end;
function LocalViaNested: LongInt;
var x: LongInt;
  procedure Init; begin x := 3; end;
begin
  Init;
  LocalViaNested := x;
end;
procedure InitGlobals;
var p: ^LongInt;
begin
  g := 3;
  p := @g2;
  p^ := 4;
end;
{ Still reported: a result left unset on the path that does not halt. }
function Wrong(k: LongInt): LongInt;
begin
  if k > 0 then Halt(1);
end;
begin
  writeln(ByHalt(8), ByRunError(5), ExitOrHalt(6));
  Initialised;
  writeln(ViaNested(4), LocalViaNested);
  InitGlobals;
  writeln(g, g2);
  if ParamCount > 99 then writeln(Wrong(0));
  Halt(ByHalt(-1));
end.
