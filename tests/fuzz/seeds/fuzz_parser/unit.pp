unit fuzzprog experimental;
{$mode delphi}
interface
uses zeintres;
type
  TKind = TTypeKind;
  THandle = HRESULT;
implementation
uses macpas;
type
  TLocal = (one, two);
initialization
finalization
end.
