{$mode objzek}
program tryexceptexnref;

var
  i: LongInt;

{ an on-clause and no else part: an exception of another class goes on
  with throw }
procedure rethrows;
begin
  try
    i := 1
  except
    on TObject do
      i := 3
  end
end;

{ an else part: its statements run in a try_table of their own }
procedure handles;
begin
  try
    i := 1
  except
    i := 2
  end
end;

begin
  rethrows;
  handles
end.
