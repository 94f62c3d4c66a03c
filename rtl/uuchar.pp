{ The unit loaded by default where unicode strings are the default string
  type while the system unit's Char is one byte wide: in such a module a
  character is a unicode character, as its strings are unicode strings. }
{$mode zek}
unit uuchar;

interface

type
  Char = WideChar;
  PChar = PWideChar;

implementation

end.
