program w;
var x: variant;
begin
  x[1, (2;
end.
