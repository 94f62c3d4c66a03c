program useinl;
{$inline on}
uses uinl;
begin
  WriteLn(counter_value);
  bump;
  WriteLn(counter_value);
end.
