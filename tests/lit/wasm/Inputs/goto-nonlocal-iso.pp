{$mode iso}
{ Gotos out of routines: from a nested routine to a label of the routine
  around it, from deep recursion to a label of the main program, and to
  the label of the activation a procedural parameter belongs to (its
  frame, not the innermost activation of the routine). }
program gotononlocal(output);

label
  20;

procedure outer;
label
  10;

  procedure inner;
  begin
    writeln('in inner');
    goto 10
  end;

begin
  inner;
  writeln('not reached');
10:
  writeln('at 10')
end;

procedure noop;
begin
end;

procedure rec(n: integer; procedure bail);
label
  5;

  procedure leave;
  begin
    writeln('leave to ', n: 1);
    goto 5
  end;

begin
  writeln('enter ', n: 1);
  if n = 3 then
    rec(n - 1, leave)
  else if n > 1 then
    rec(n - 1, bail)
  else
    bail;
  writeln('after the call in ', n: 1);
5:
  writeln('landed in ', n: 1)
end;

procedure fatal(depth: integer);
begin
  if depth > 0 then
    fatal(depth - 1)
  else
  begin
    writeln('fatal error, giving up');
    goto 20
  end;
  writeln('not reached either')
end;

begin
  outer;
  writeln('end');
  rec(4, noop);
  outer;
  fatal(3);
  writeln('never');
20:
  writeln('main at 20')
end.
