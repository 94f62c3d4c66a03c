program v;
var x: variant;
begin
  x.Foo(1;
end.
