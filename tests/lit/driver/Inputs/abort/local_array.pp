program local_array;
procedure p;
  procedure q;
  type
    A = array[1..2 of longint;
  begin
  end;
begin
end;
begin
end.
