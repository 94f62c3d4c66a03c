{$mode objzek}{$H+}
{$modeswitch advancedrecords}
{ Helpers for the shelter's classes: class methods that work on the class
  they are called on, and a record helper for the shelter's tallies. }
unit shelterhelp;

interface

uses shelterbase;

type
  TTally = record
    count, legs: longint;
    class function Empty: TTally; static;
  end;

  TAnimalHelper = class helper for TAnimal
    class function Kind: string;
    class function Card: string;
    class function LegPairs: longint;
    class function Chorus(times: longint): string;
    class function Plain: string; static;
    function Label_: string;
  end;

  TTallyHelper = record helper for TTally
    class function Of_(n, legs: longint): TTally; static;
    class function Sum(const a, b: TTally): TTally; static;
    function Text: string;
  end;

implementation

class function TTally.Empty: TTally;
begin
  Result.count := 0;
  Result.legs := 0;
end;

class function TAnimalHelper.Kind: string;
begin
  { ClassName of the class the method was called on. }
  Result := Copy(ClassName, 2, 255);
end;

class function TAnimalHelper.LegPairs: longint;
begin
  Result := Legs div 2;
end;

class function TAnimalHelper.Chorus(times: longint): string;
var
  i: longint;
begin
  Result := '';
  for i := 1 to times do
  begin
    if i > 1 then
      Result := Result + '-';
    Result := Result + Sound;
  end;
end;

class function TAnimalHelper.Card: string;
var
  pairs: string;
begin
  Str(LegPairs, pairs);
  Result := Kind + ' (' + pairs + ' pairs of legs) says ' + Chorus(2);
end;

class function TAnimalHelper.Plain: string;
begin
  Result := Kind + '/' + Sound;
end;

function TAnimalHelper.Label_: string;
begin
  Result := Name + ' the ' + Kind;
end;

class function TTallyHelper.Of_(n, legs: longint): TTally;
begin
  Result := Empty;
  Result.count := n;
  Result.legs := n * legs;
end;

class function TTallyHelper.Sum(const a, b: TTally): TTally;
begin
  Result := Of_(a.count + b.count, 0);
  Result.legs := a.legs + b.legs;
end;

function TTallyHelper.Text: string;
var
  c, l: string;
begin
  Str(count, c);
  Str(legs, l);
  Result := c + ' animals, ' + l + ' legs';
end;

end.
