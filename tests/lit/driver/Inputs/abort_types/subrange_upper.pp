program subrange_upper;
type
  t = 1..{$fatal upper} 5;
begin
end.
