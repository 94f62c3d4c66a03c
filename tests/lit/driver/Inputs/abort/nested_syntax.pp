program nested_syntax;
procedure a;
  procedure b;
  begin
    b := 1 begin;
  end;
begin
end;
begin
end.
