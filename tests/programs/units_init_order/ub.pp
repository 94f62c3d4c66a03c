unit ub;

interface

uses uc;

function TimesB(n: longint): longint;

implementation

function TimesB(n: longint): longint;
begin
  TimesB := n * 10 + TimesC(n);
end;

initialization
  InitTrail := InitTrail + 'B';
  write('B');
finalization
  writeln('b finalized, trail ', InitTrail);
end.
