{ The unit the object modes load by default.  Empty so far. }
unit objpas;

interface

implementation

end.
