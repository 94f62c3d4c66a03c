{$mode iso}
program isowrite(output);
var
  i: integer;
  b: boolean;
  c: char;
begin
  i := -42;
  b := false;
  c := 'x';
  writeln(i, '|', i:6, '|', i:1, '|');
  writeln(b, '|', b:7, '|', b:3, '|', true:1, '|');
  writeln(c, '|', c:3, '|');
  writeln('abcdef', '|', 'abcdef':8, '|', 'abcdef':3, '|');
  write('no end');
  writeln
end.
