{ Ordinal types and the statements that steer a program: case with single
  labels, ranges and else; while, repeat and for with break and continue;
  short-circuit boolean operators whose right side has a visible effect;
  integer division and remainder with negative operands; the ordinal
  standard functions on characters, booleans and enumerations. }
program ordinal_control_flow;

type
  TColour = (red, green, blue, yellow);
  TSmall = 1..9;

var
  i, j, total: longint;
  c: char;
  b: boolean;
  colour: TColour;
  small: TSmall;
  calls: longint;

function classify(n: longint): string;
begin
  case n of
    0: classify := 'zero';
    1: classify := 'one';
    2, 3: classify := 'two or three';
    5..9: classify := 'five to nine';
    -3..-1: classify := 'small negative';
  else
    classify := 'other';
  end;
end;

{ A test with a visible effect: it writes a line each time it runs. }
function noisy(value: boolean; name: char): boolean;
begin
  calls := calls + 1;
  writeln('  evaluated ', name);
  noisy := value;
end;

procedure show_division(a, b: longint);
begin
  writeln(a, ' div ', b, ' = ', a div b, ', ', a, ' mod ', b, ' = ', a mod b);
end;

begin
  writeln('case:');
  for i := -4 to 11 do
    writeln(i:3, ' ', classify(i));

  writeln('while with break and continue:');
  i := 0;
  total := 0;
  while true do
  begin
    i := i + 1;
    if i > 20 then
      break;
    if odd(i) then
      continue;
    total := total + i;
  end;
  writeln('sum of even numbers up to 20: ', total, ', i = ', i);

  writeln('repeat with break and continue:');
  i := 100;
  j := 0;
  repeat
    i := i - 7;
    if i mod 3 = 0 then
      continue;
    j := j + 1;
    if j = 5 then
      break;
  until i < 0;
  writeln('stopped at i = ', i, ' after ', j, ' counted steps');

  writeln('nested for loops:');
  for i := 1 to 4 do
  begin
    for j := 1 to 4 do
    begin
      if j > i then
        break;
      write(i * j:4);
    end;
    writeln;
  end;
  for i := 5 downto 1 do
    write(i);
  writeln;
  total := 0;
  for i := 10 to 1 do
    total := total + 1;
  writeln('empty loop ran ', total, ' times');

  writeln('short-circuit and/or:');
  calls := 0;
  b := noisy(false, 'a') and noisy(true, 'b');
  writeln('false and ... = ', b);
  b := noisy(true, 'c') or noisy(false, 'd');
  writeln('true or ... = ', b);
  b := noisy(true, 'e') and noisy(false, 'f');
  writeln('true and false = ', b);
  b := noisy(false, 'g') or noisy(true, 'h');
  writeln('false or true = ', b);
  writeln('tests evaluated: ', calls);

  writeln('div and mod:');
  show_division(17, 5);
  show_division(-17, 5);
  show_division(17, -5);
  show_division(-17, -5);
  show_division(0, 3);
  show_division(-1, 2);

  writeln('characters:');
  c := 'A';
  writeln(ord(c), ' ', chr(ord(c) + 2), ' ', succ(c), ' ', pred('z'), ' ', upcase('q'));
  for c := 'a' to 'f' do
    write(c, ord(c) - ord('a'));
  writeln;
  c := '0';
  inc(c, 9);
  writeln('inc by 9: ', c);

  writeln('booleans:');
  writeln(ord(false), ' ', ord(true), ' ', succ(false), ' ', pred(true), ' ', not true);
  writeln(false < true, ' ', true xor true, ' ', true xor false);

  writeln('enumerations:');
  colour := red;
  while colour < yellow do
  begin
    write(ord(colour), ' ');
    colour := succ(colour);
  end;
  writeln(ord(colour));
  case colour of
    red, green: writeln('a warm start');
    blue: writeln('blue');
  else
    writeln('neither red, green nor blue');
  end;
  writeln(ord(high(TColour)), ' ', ord(low(TColour)));

  writeln('subranges:');
  small := 9;
  dec(small, 4);
  writeln(small, ' ', low(TSmall), ' ', high(TSmall), ' ', sizeof(TSmall));
  writeln(abs(-12), ' ', sqr(-7), ' ', odd(small), ' ', odd(small + 1));
end.
