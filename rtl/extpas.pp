{ The unit the Extended Pascal mode loads by default.  Empty so far. }
unit extpas;

interface

implementation

end.
