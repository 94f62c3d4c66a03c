unit system;
interface
type
  TVarData = record vtype: word; data: array[0..13] of byte; end;
  PVarData = ^TVarData;
implementation
procedure p;
var v: variant;
begin
  v.foo(1);
end;
end.
