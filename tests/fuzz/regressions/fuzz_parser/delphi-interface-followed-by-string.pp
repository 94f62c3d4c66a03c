unit fuzzprog experimental;
{$mode delphi}
interface
`ses zesri
t;netype
  TKind = TTypeKind;
 ` TH
initialization
finalization
end.
