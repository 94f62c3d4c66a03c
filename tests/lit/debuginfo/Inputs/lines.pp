program lines;

procedure Twice(x: LongInt);
begin
  WriteLn(x * 2)
end;

{$I inc/body.inc}

begin
  Twice(21);
  FromInclude
end.
