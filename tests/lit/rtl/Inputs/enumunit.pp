// A unit whose interface declares enumerations: their name tables live in
// the unit's object, and the program that writes the values refers to them.
{$mode objzek}
unit enumunit;

interface

type
  TSuit = (Clubs, Diamonds, Hearts, Spades);
  TSparse = (sLow = -5, sHigh = 1000);

procedure WriteSuits;

implementation

type
  TPrivate = (pOne, pTwo);

procedure WriteSuits;
var
  s: TSuit;
  p: TPrivate;
begin
  for s := Clubs to Spades do
    Write(s, ' ');
  p := pTwo;
  WriteLn(p);
end;

end.
