program tryfinallyflow;

var
  i, j, n: LongInt;

{ exit out of the protected statements: the finally part runs, then the
  routine ends without its last statement }
function leave(k: LongInt): LongInt;
begin
  leave := 1;
  try
    if k > 0 then
    begin
      leave := 2;
      exit
    end;
    leave := 3
  finally
    write('f', k, ';')
  end;
  leave := leave * 10
end;

{ exit through two try/finally statements: both finally parts run, inner
  first, and nothing after either }
procedure nested;
begin
  try
    try
      write('a');
      exit;
      write('X')
    finally
      write('b')
    end;
    write('Y')
  finally
    write('c')
  end;
  write('Z')
end;

{ exit from a try/finally inside an endless loop }
function firstsquareabove(limit: LongInt): LongInt;
var
  k: LongInt;
begin
  firstsquareabove := -1;
  k := 0;
  while true do
  begin
    k := k + 1;
    try
      if k * k > limit then
      begin
        firstsquareabove := k;
        exit
      end
    finally
      write(k, ';')
    end
  end
end;

{ a try/finally in a loop, left by continue and break in a repeat loop;
  the finally part's own loop breaks without leaving the statement }
function repeated: LongInt;
var
  k, m, s: LongInt;
begin
  k := 0;
  s := 0;
  repeat
    k := k + 1;
    try
      if odd(k) then continue;
      if k > 6 then break;
      s := s + k
    finally
      for m := 1 to 5 do
        if m = 2 then break;
      write('[', k, m, ']')
    end;
    write('+')
  until k > 100;
  repeated := s
end;

begin
  n := leave(1);
  j := leave(0);
  writeln;
  writeln(n, ' ', j);
  nested;
  writeln;
  n := firstsquareabove(10);
  writeln;
  writeln(n);
  n := 0;
  for i := 1 to 10 do
  begin
    try
      if i = 2 then continue;
      if i = 5 then break;
      n := n + i
    finally
      write('<', i, '>')
    end;
    write('.')
  end;
  writeln;
  writeln(n, ' ', i);
  { a try/finally around a whole loop: break and continue stay inside }
  j := 0;
  try
    for i := 1 to 4 do
    begin
      if i = 2 then continue;
      if i = 4 then break;
      j := j + i
    end
  finally
    writeln('loop ', j)
  end;
  n := repeated;
  writeln;
  writeln(n)
end.
