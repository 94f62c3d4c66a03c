unit ua;

interface

uses ub, uc;

function SumABC(n: longint): longint;

implementation

function SumABC(n: longint): longint;
begin
  SumABC := n + TimesB(n);
end;

initialization
  InitTrail := InitTrail + 'A';
  write('A');
finalization
  InitTrail := InitTrail + 'a';
  writeln('a finalized');
end.
