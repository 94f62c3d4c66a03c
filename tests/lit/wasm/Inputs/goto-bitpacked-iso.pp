{$mode iso}
program r2(output);
label 1;
var i: integer; p: packed array [1..10] of 'g'..'p';
begin
  for i := 1 to 10 do p[i] := chr(i + ord('f'));
1: i := 3;
  writeln(p[i])
end.
