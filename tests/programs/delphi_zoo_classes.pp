{$mode delphi}
{ A zoo of animal classes: abstract and virtual methods, class methods,
  class references to create objects by kind, inherited calls and a
  feeding schedule. }
program delphi_zoo_classes;

type
  TAnimal = class
  private
    FName: string;
    FAge: Integer;
  protected
    function DailyFood: Integer; virtual; abstract;
  public
    constructor Create(const name: string; age: Integer); virtual;
    function Sound: string; virtual;
    function Describe: string; virtual;
    class function Kind: string; virtual;
    property Name: string read FName;
    property Age: Integer read FAge;
  end;

  TAnimalClass = class of TAnimal;

  TLion = class(TAnimal)
  protected
    function DailyFood: Integer; override;
  public
    function Sound: string; override;
    class function Kind: string; override;
  end;

  TParrot = class(TAnimal)
  private
    FWords: Integer;
  protected
    function DailyFood: Integer; override;
  public
    constructor Create(const name: string; age: Integer); override;
    function Sound: string; override;
    function Describe: string; override;
    class function Kind: string; override;
  end;

  TTortoise = class(TAnimal)
  protected
    function DailyFood: Integer; override;
  public
    class function Kind: string; override;
  end;

constructor TAnimal.Create(const name: string; age: Integer);
begin
  inherited Create;
  FName := name;
  FAge := age;
end;

function TAnimal.Sound: string;
begin
  Result := '...';
end;

function TAnimal.Describe: string;
var
  a: string;
begin
  Str(FAge, a);
  Result := FName + ' the ' + Kind + ', ' + a + ' years, says ' + Sound;
end;

class function TAnimal.Kind: string;
begin
  Result := 'animal';
end;

function TLion.DailyFood: Integer;
begin
  Result := 7000;
end;

function TLion.Sound: string;
begin
  Result := 'roar';
end;

class function TLion.Kind: string;
begin
  Result := 'lion';
end;

constructor TParrot.Create(const name: string; age: Integer);
begin
  inherited Create(name, age);
  FWords := 3 * age;
end;

function TParrot.DailyFood: Integer;
begin
  Result := 60;
end;

function TParrot.Sound: string;
begin
  Result := 'hello';
end;

function TParrot.Describe: string;
var
  w: string;
begin
  Str(FWords, w);
  Result := inherited Describe + ' and knows ' + w + ' words';
end;

class function TParrot.Kind: string;
begin
  Result := 'parrot';
end;

function TTortoise.DailyFood: Integer;
begin
  Result := 250 + FAge;
end;

class function TTortoise.Kind: string;
begin
  Result := 'tortoise';
end;

type
  TArrival = record
    cls: TAnimalClass;
    name: string;
    age: Integer;
  end;

const
  Arrivals: array[0..4] of TArrival = (
    (cls: TLion; name: 'Leo'; age: 6),
    (cls: TParrot; name: 'Polly'; age: 12),
    (cls: TTortoise; name: 'Shelly'; age: 80),
    (cls: TLion; name: 'Nala'; age: 4),
    (cls: TParrot; name: 'Kiwi'; age: 2));

var
  zoo: array of TAnimal;
  i, total, lions: Integer;
  a: TAnimal;

begin
  SetLength(zoo, Length(Arrivals));
  for i := 0 to High(Arrivals) do
    zoo[i] := Arrivals[i].cls.Create(Arrivals[i].name, Arrivals[i].age);
  total := 0;
  lions := 0;
  for a in zoo do
  begin
    Writeln(a.Describe);
    total := total + a.DailyFood;
    if a is TLion then
      Inc(lions);
  end;
  Writeln('food per day: ', total, ' g');
  Writeln('lions: ', lions);
  Writeln('oldest parrot: ', (zoo[1] as TParrot).Name);
  for i := 0 to High(zoo) do
    zoo[i].Free;
end.
