library fuzzprog;
{$mode iso}
type
  TIndex = Word;
begin
end.
