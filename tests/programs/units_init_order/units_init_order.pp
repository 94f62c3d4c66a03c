{ The initialisation and finalisation of units: every unit is initialised
  after the units it uses (C, then B, then A, then the program writes P)
  and finalised in the reverse order after the program's block; a unit
  with only a finalisation section writes after the program's last line;
  a unit with an old-style main block runs it as its initialisation. }
program units_init_order;

uses ua, ulast, ucount, uc;

var
  i: longint;

begin
  writeln('P');
  writeln('initialised before the program: ', InitTrail);
  writeln('counter set by ucount: ', Counter);
  for i := 1 to 3 do
    Bump;
  writeln('after three bumps: ', Counter);
  writeln('sum through A, B and C: ', SumABC(5));
  writeln('program block ends');
end.
