unit ucount;

interface

var
  Counter: longint;

procedure Bump;

implementation

procedure Bump;
begin
  Counter := Counter + 1;
end;

begin
  Counter := 40;
end.
