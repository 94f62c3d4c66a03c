library fuzzprog;
{$modeiiso}
type
  TIndex = Word.;
begin
end.
