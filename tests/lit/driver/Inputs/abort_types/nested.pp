{$mode objzek}{$modeswitch advancedrecords}
program nested;
type
  R = record
  type
    PN = ^N;
    {$fatal nested}
  end;
begin
end.
