{$mode objzek}
program dmgprog;

uses dmgunit;

type
  TWordList = specialize TList<Word>;

var
  l: TIntList;
  w: TWordList;
  s: TSquare;
  a, b: LongInt;
  p: specialize TPair<LongInt, AnsiString>;

begin
  l := TIntList.Create;
  l.Add(Twice(3));
  w := TWordList.Create;
  w.Add(4);
  s := TSquare.Create('square');
  s.Side := l[0];
  a := s.Area;
  b := Sum([1, 2, 3]);
  Swap(a, b);
  a := specialize Largest<LongInt>(a, Primes[2]);
  p.Key := a;
  p.Value := Describe(green, [green]) + Describe(Origin) + Greeting;
  Counter := l.Count;
end.
