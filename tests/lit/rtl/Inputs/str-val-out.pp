{$mode objzek}
program s;
procedure p(var x: longint); begin end;
var i, k, m, code: longint; d: double; ss: shortstring; a: ansistring; u: unicodestring; c: array[0..9] of char;
begin
  i := 5; d := 1.5;
  str(i, ss); str(d:6:2, a); str(i, u); str(i, c);
  val(ss, k, code); val(a, d, code);
  p(m);
  writeln(ss, a, u, c, k, m, d, code);
end.
