{$mode objzek}
program pointer;
type
  PT = ^T;
  CT = class of TC;
  {$fatal pointer}
  T = integer;
begin
end.
