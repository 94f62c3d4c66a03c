{ The unit the object modes load by default: in these modes Integer is
  32 bits wide. }
unit objpas;

interface

type
  Integer = LongInt;
  PInteger = ^Integer;

implementation

end.
