program set_mixed_elements(input, output);
{ Set constructors mixing variable elements, constant ranges and variable
  ranges, in any order. }
type
  TColour = (red, green, blue, white);
var
  n, a, b: integer;
  by: 0..255;
  c: char;
  e: TColour;
begin
  n := 7; a := 8; b := 9; by := 200; c := 'q'; e := white;
  writeln(4 in [n, 3..5], ' ', 6 in [n, 3..5], ' ', 7 in [n, 3..5]);
  writeln(6 in [3..5, n], ' ', 9 in [n, a..b], ' ', 1 in [n, a..b]);
  writeln(200 in [by, 1..2], ' ', 2 in [by, 1..2, n], ' ', 250 in [n, by..250]);
  writeln('b' in [c, 'a'..'c'], ' ', 'q' in ['x'..'z', c]);
  writeln(green in [e, red..green], ' ', blue in [e, red..green])
end.
