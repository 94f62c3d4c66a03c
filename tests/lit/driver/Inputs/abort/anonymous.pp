program anonymous;
{$mode delphi}
type
  TF = reference to function(x: Integer): Integer;
procedure Use(f: TF);
begin
end;
begin
  Use(function(x: Integer): Integer
      begin
        {$fatal anonymous}
      end);
end.
