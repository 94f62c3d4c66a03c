{$mode iso}
{ A recursive-descent calculator for integer expressions with variables,
  as standard Pascal writes one: an error deep inside the parser reports
  itself and jumps with a goto to a label of the main program, which
  abandons the line and goes on with the next.  A second label, in the
  routine that evaluates one line, is where a "!" inside the expression
  stops that line from the parser's nested functions, and where an
  assignment to the reserved name "q" ends it. }
program iso_calc_recovery(output);

label
  1, 2, 99;

const
  maxline = 40;
  linecount = 13;

type
  text40 = packed array[1..maxline] of char;
  letter = 'a'..'z';

var
  lines: array[1..linecount] of text40;
  vars: array[letter] of integer;
  defined: packed array[letter] of boolean;
  current, pos, errors: integer;
  ch: char;

procedure setline(n: integer; s: text40);
begin
  lines[n] := s
end;

procedure nextch;
begin
  if pos < maxline then
  begin
    pos := pos + 1;
    ch := lines[current][pos]
  end
  else
    ch := ' ';
  while (ch = ' ') and (pos < maxline) do
  begin
    pos := pos + 1;
    ch := lines[current][pos]
  end;
  if ch = ' ' then
    ch := ';'
end;

{ Reports the error at the current position and leaves the parser, however
  deep it is, for the main program's recovery. }
procedure error(msg: integer);
begin
  errors := errors + 1;
  write('  error at ', pos: 1, ': ');
  case msg of
    1: writeln('number or name expected');
    2: writeln(''')'' expected');
    3: writeln('division by zero');
    4: writeln('undefined name ', ch);
    5: writeln('end of line expected');
    6: writeln('number too large')
  end;
  goto 99
end;

procedure evaluate;
label
  7;
var
  target: char;
  value: integer;

  function expression: integer; forward;

  function factor: integer;
  var
    v: integer;
    name: char;
  begin
    if ch in ['0'..'9'] then
    begin
      v := 0;
      while ch in ['0'..'9'] do
      begin
        if v > (maxint - 9) div 10 then
          error(6);
        v := v * 10 + ord(ch) - ord('0');
        nextch
      end;
      factor := v
    end
    else if ch in ['a'..'z'] then
    begin
      name := ch;
      if not defined[name] then
        error(4);
      nextch;
      factor := vars[name]
    end
    else if ch = '(' then
    begin
      nextch;
      v := expression;
      if ch <> ')' then
        error(2);
      nextch;
      factor := v
    end
    else if ch = '-' then
    begin
      nextch;
      factor := -factor
    end
    else if ch = '!' then
    begin
      writeln('  stopped at ', pos: 1);
      goto 7
    end
    else
      error(1)
  end;

  function term: integer;
  var
    v, w: integer;
    op: char;
  begin
    v := factor;
    while (ch = '*') or (ch = '/') or (ch = '%') do
    begin
      op := ch;
      nextch;
      w := factor;
      if op = '*' then
        v := v * w
      else if w = 0 then
        error(3)
      else if op = '/' then
        v := v div w
      else
        v := v mod w
    end;
    term := v
  end;

  function expression: integer;
  var
    v: integer;
  begin
    v := term;
    while (ch = '+') or (ch = '-') do
      if ch = '+' then
      begin
        nextch;
        v := v + term
      end
      else
      begin
        nextch;
        v := v - term
      end;
    expression := v
  end;

begin
  target := ' ';
  if (lines[current][2] = '=') and (lines[current][1] in ['a'..'z']) then
  begin
    target := lines[current][1];
    pos := 2
  end
  else
    pos := 0;
  nextch;
  value := expression;
  if ch <> ';' then
    error(5);
  if target = 'q' then
  begin
    writeln('  quit value ', value: 1);
    goto 7
  end;
  if target <> ' ' then
  begin
    vars[target] := value;
    defined[target] := true;
    writeln('  ', target, ' := ', value: 1)
  end
  else
    writeln('  = ', value: 1);
7:
end;

procedure showline(n: integer);
var
  last, i: integer;
begin
  last := maxline;
  while (last > 0) and (lines[n][last] = ' ') do
    last := last - 1;
  write(n: 2, ': ');
  for i := 1 to last do
    write(lines[n][i]);
  writeln
end;

procedure listvariables;
var
  c: letter;
begin
  write('defined:');
  for c := 'a' to 'z' do
    if defined[c] then
      write(' ', c, '=', vars[c]: 1);
  writeln
end;

begin
  for ch := 'a' to 'z' do
    defined[ch] := false;
  setline(1, 'x=6*7                                   ');
  setline(2, 'y=(x-2)/4                               ');
  setline(3, 'x+y*2-(3                                ');
  setline(4, 'z*2                                     ');
  setline(5, 'x/(y-10)                                ');
  setline(6, 'q=x%5                                   ');
  setline(7, '- -7 + x % 10                           ');
  setline(8, '12 34                                   ');
  setline(9, 'z=((1+2)*(3+4))*-(2)                    ');
  setline(10, 'x*z/y                                   ');
  setline(11, '999999999*2                             ');
  setline(12, '*5                                      ');
  setline(13, 'x+(2*y-!)+5                             ');
  errors := 0;
  current := 0;
1:
  current := current + 1;
  if current > linecount then
    goto 2;
  showline(current);
  evaluate;
  goto 1;
99:
  writeln('  line ', current: 1, ' abandoned');
  goto 1;
2:
  writeln(errors: 1, ' errors');
  listvariables
end.
