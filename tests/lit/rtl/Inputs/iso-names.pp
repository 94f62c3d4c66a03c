{ The required types, constants, variables and routines of ISO 7185 in an
  ordinary program of that standard. }
program isonames(input, output, data);
type
  colour = (red, green, blue);
  word4 = packed array[1..4] of char;
  cell = record
    value: integer;
    next: ^cell
  end;
var
  r: real; i: integer; c: char; b: boolean; t: text; data: file of integer;
  col: colour; p: ^cell; a: array[1..4] of char; pa: word4;
begin
  r := sqrt(2.0); i := -7;
  writeln(abs(i), abs(r), sqr(i), sqr(r), sin(r), cos(r), exp(r), ln(r), arctan(r));
  writeln(trunc(r), round(r), odd(i), ord('a'), chr(66), ord(succ(red)), ord(pred(blue)), maxint);
  b := true or false;
  col := green;
  rewrite(t); writeln(t, 'line'); page(t); reset(t);
  while not eof(t) do
  begin
    while not eoln(t) do
    begin
      read(t, c); get(t)
    end;
    readln(t)
  end;
  rewrite(data); data^ := 3; put(data); write(data, i); reset(data); i := data^; get(data);
  read(data, i);
  if not eof(input) then read(input, c);
  new(p); p^.value := 1; p^.next := nil; dispose(p);
  a := 'abcd'; pack(a, 1, pa); unpack(pa, a, 1);
  page(output); page;
  writeln(output, r:8:3, i:4, b, ord(col))
end.
