{ The unit the Mac Pascal mode loads by default.  Empty so far. }
unit macpas;

interface

implementation

end.
