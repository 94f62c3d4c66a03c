{ A unit with initialisation and finalisation, compiled in the exception
  mode of the program that uses it. }
unit legacy_unit;

interface

procedure greet(const who: ShortString);

implementation

procedure greet(const who: ShortString);
begin
  WriteLn('hello, ', who);
end;

initialization
  WriteLn('unit initialized');
finalization
  WriteLn('unit finalized');
end.
