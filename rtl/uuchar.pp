{ The unit loaded by default where unicode strings are the default string
  type while the system unit's Char is one byte wide.  Empty so far. }
{$mode zek}
unit uuchar;

interface

implementation

end.
