{$mode objzek}
program g;
type
  generic TBox<> = record end;
begin
end.
