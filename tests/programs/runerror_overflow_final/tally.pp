unit tally;

interface

procedure Count;

implementation

uses journal;

var
  counted: longint;

procedure Count;
begin
  counted := counted + 1;
end;

finalization
  writeln('tally: ', counted, ' factorials written');
end.
