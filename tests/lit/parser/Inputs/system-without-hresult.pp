{ A system unit that lacks HRESULT. }
unit system;
interface
type
  TTypeKind = (tkUnknown, tkInteger);
  Char = AnsiChar;
implementation
end.
