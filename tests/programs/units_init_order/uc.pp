unit uc;

interface

var
  InitTrail: string[10];

function TimesC(n: longint): longint;

implementation

function TimesC(n: longint): longint;
begin
  TimesC := n * 100;
end;

initialization
  InitTrail := 'C';
  write('C');
finalization
  writeln('c finalized');
end.
