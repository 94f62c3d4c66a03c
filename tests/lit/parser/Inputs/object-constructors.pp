{$mode objzek}
program objctor;
type
  PObj = ^TObj;
  TObj = object
    x: LongInt;
    constructor Init(v: LongInt);
    destructor Done; virtual;
  end;
constructor TObj.Init(v: LongInt); begin x := v; end;
destructor TObj.Done; begin end;
var p: PObj; o: TObj;
begin
  New(p, Init(3));
  Dispose(p, Done);
  p := New(PObj, Init(4));
  Dispose(p);
  o.Init(5);
end.
