{$mode objzek}{$H+}
{ The animals of a shelter: a class hierarchy whose bookkeeping is
  protected, for descendants declared elsewhere to use. }
unit shelterbase;

interface

type
  TAnimal = class
  private
    FName: string;
  protected
    FMeals: longint;
    class var FBorn: longint;
    procedure Feed(amount: longint);
    function Hunger: longint; virtual;
    function Describe(const prefix: string): string; overload;
    function Describe(level: longint): string; overload;
    function GetWeight: longint;
    property Weight: longint read GetWeight;
    class function Register: longint;
    constructor CreateNamed(const aname: string);
  public
    class function Legs: longint; virtual;
    class function Sound: string; virtual;
    property Name: string read FName;
  end;

  TAnimalClass = class of TAnimal;

  TDog = class(TAnimal)
  protected
    function Hunger: longint; override;
  public
    class function Sound: string; override;
  end;

  TBird = class(TAnimal)
  public
    class function Legs: longint; override;
    class function Sound: string; override;
  end;

implementation

procedure TAnimal.Feed(amount: longint);
begin
  Inc(FMeals, amount);
end;

function TAnimal.Hunger: longint;
begin
  Result := 10 - FMeals;
end;

function TAnimal.Describe(const prefix: string): string;
begin
  Result := prefix + FName;
end;

function TAnimal.Describe(level: longint): string;
begin
  Result := FName + '#' + chr(ord('0') + level);
end;

function TAnimal.GetWeight: longint;
begin
  Result := 3 + FMeals * 2;
end;

class function TAnimal.Register: longint;
begin
  Inc(FBorn);
  Result := FBorn;
end;

constructor TAnimal.CreateNamed(const aname: string);
begin
  inherited Create;
  FName := aname;
  Register;
end;

class function TAnimal.Legs: longint;
begin
  Result := 4;
end;

class function TAnimal.Sound: string;
begin
  Result := '...';
end;

function TDog.Hunger: longint;
begin
  Result := 2 * inherited Hunger;
end;

class function TDog.Sound: string;
begin
  Result := 'woof';
end;

class function TBird.Legs: longint;
begin
  Result := 2;
end;

class function TBird.Sound: string;
begin
  Result := 'tweet';
end;

end.
