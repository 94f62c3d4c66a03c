program nested_deep;
procedure a;
  procedure b;
    procedure c;
    var i: longint;
    begin
      i := 1 i;
    end;
  begin
  end;
begin
end;
begin
end.
