{$mode objzek}
program catcher;
begin
  try
    raise TObject.Create;
  except
    on TObject do writeln('caught');
  end;
  writeln('Hello')
end.
