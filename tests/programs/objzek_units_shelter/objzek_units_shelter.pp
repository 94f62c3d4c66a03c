{$mode objzek}{$H+}
{$modeswitch advancedrecords}
{ A shelter over two units: descendants declared here use the protected
  bookkeeping of classes declared in a unit (fields, methods, overloads,
  class methods, a property and a constructor), from the program and from
  another class; class helpers' class methods reach the class they are
  called on, virtual class methods included; a record helper's static
  methods build tallies. }
program objzek_units_shelter;

uses shelterbase, shelterhelp;

type
  TShelterDog = class(TDog)
    function Report: string;
  end;

  TShelterBird = class(TBird)
  end;

  TKeeper = class
    fed: longint;
    procedure Round(d: TShelterDog; b: TShelterBird);
  end;

function TShelterDog.Report: string;
var
  h: string;
begin
  Str(Hunger, h);
  Result := Describe('dog ') + ' hunger ' + h;
end;

procedure TKeeper.Round(d: TShelterDog; b: TShelterBird);
begin
  d.Feed(2);
  b.Feed(1);
  Inc(fed, 3);
end;

procedure Show(c: TAnimalClass);
begin
  writeln(c.Card);
end;

var
  rex: TShelterDog;
  tweety: TShelterBird;
  keeper: TKeeper;
  animal: TAnimal;
  tally: TTally;
  n: longint;
begin
  rex := TShelterDog.CreateNamed('Rex');
  tweety := TShelterBird.CreateNamed('Tweety');
  keeper := TKeeper.Create;

  { protected members through the descendants }
  writeln('born: ', TShelterDog.Register - 1);
  writeln(rex.Report);
  n := rex.Hunger;
  writeln('hunger ', n, ' and ', tweety.Hunger);
  keeper.Round(rex, tweety);
  keeper.Round(rex, tweety);
  writeln('keeper fed ', keeper.fed, ' meals: ', rex.FMeals, ' ', tweety.FMeals);
  writeln(rex.Report);
  writeln('weights ', rex.Weight, ' ', tweety.Weight);
  writeln(tweety.Describe(3), ' ', tweety.Describe('bird '));
  with rex do
    writeln('with: ', Describe(1), ' ', Hunger);

  { class helpers' class methods }
  writeln(rex.Label_, ', ', tweety.Label_);
  Show(TAnimal);
  Show(TDog);
  Show(TShelterBird);
  animal := tweety;
  writeln(animal.Card);
  writeln(animal.Chorus(3));
  writeln('legs ', animal.LegPairs, ' ', TShelterDog.LegPairs);
  writeln('plain ', animal.Plain, ' ', TShelterDog.Plain);

  { a record helper's static methods }
  tally := TTally.Sum(TTally.Of_(2, TDog.Legs), TTally.Of_(1, TBird.Legs));
  writeln(tally.Text);
  tally := TTally.Sum(tally, TTally.Empty);
  writeln(tally.Text);

  keeper.Free;
  tweety.Free;
  rex.Free;
end.
