library qualifier;
{$mode iso}
type
  TIndex = Word.;
begin
end.
