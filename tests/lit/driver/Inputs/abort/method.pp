program method;
{$mode objzek}
type
  TC = class
    procedure m;
  end;
procedure TC.m;
  procedure inner;
  begin
    {$fatal method}
  end;
begin
end;
begin
end.
