program local_record;
procedure p;
type
  T = record
    x: longint
    y: longint
  end;
begin
end;
begin
end.
