program uninit_cases(output);
{ A case whose labels name every value of its selector's type handles all
  cases, also where every case must (ISO modes, -SC); the function result
  set in every branch is set. The last case leaves out a value. }
type color = (red, green, blue);
var c: color;
function pick(c: color): integer;
begin
  case c of
    red: pick := 1;
    green: pick := 2;
    blue: pick := 3
  end
end;
begin
  c := green;
  case c of
    red: writeln(1);
    green: writeln(2);
    blue: writeln(3)
  end;
  writeln(pick(blue));
  case c of
    red: writeln(4);
    green: writeln(5)
  end
end.
