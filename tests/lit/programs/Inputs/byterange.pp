program byterange;
var
  b: byte;
  i: longint;
begin
  writeln('before');
  i := 300;
  b := i;
  writeln(b);
  writeln('after')
end.
