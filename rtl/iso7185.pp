{ The unit the ISO 7185 mode loads by default.  Empty so far. }
unit iso7185;

interface

implementation

end.
