{ The unit the ISO 7185 mode loads by default.  The required identifiers
  of that standard are those of the system unit. }
{$mode zek}
unit iso7185;

interface

implementation

end.
