program raiser;
{$mode objzek}
begin
  try
    raise TObject.Create;
  except
    writeln('caught');
  end;
  writeln('done');
end.
