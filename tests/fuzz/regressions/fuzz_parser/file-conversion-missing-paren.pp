program p;
var f: file;
begin
  f := file(f;
end.
