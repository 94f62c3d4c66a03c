{$mode objzek}
{$goto on}
program r2;
label 1, 2;
var i: integer; p: packed array [1..10] of 'g'..'p'; b: packed array [0..20] of boolean;
begin
  for i := 1 to 10 do p[i] := chr(i + ord('f'));
  for i := 0 to 20 do b[i] := odd(i div 3);
  i := 0;
1: i := i + 3;
  writeln(p[i], ' ', b[i], ' ', ord(p[i + 1]) + ord(b[i + 2]));
  if i < 9 then goto 1;
  goto 2;
2: writeln(p[i], p[i - 1])
end.
