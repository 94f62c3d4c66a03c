{$mode delphi}
{ A stock of articles kept as pairs of name and quantity.  The pairs and a
  stack of the last changes are specialisations of the generics of the
  Containers unit, made inside this unit's methods. }
unit Stock;

interface

uses
  Containers;

type
  TStock = class
  private
    FItems: array of TPair<string, Integer>;
    FChanges: TStack<string>;
    function IndexOf(const Name: string): Integer;
  public
    constructor Create;
    destructor Destroy; override;
    procedure Receive(const Name: string; Quantity: Integer);
    function Ship(const Name: string; Quantity: Integer): Boolean;
    function Quantity(const Name: string): Integer;
    procedure UndoReport;
  end;

implementation

constructor TStock.Create;
begin
  inherited Create;
  FChanges := TStack<string>.Create;
end;

destructor TStock.Destroy;
var
  I: Integer;
begin
  for I := 0 to High(FItems) do
    FItems[I].Free;
  FChanges.Free;
  inherited Destroy;
end;

function TStock.IndexOf(const Name: string): Integer;
var
  I: Integer;
begin
  for I := 0 to High(FItems) do
    if FItems[I].Key = Name then
      Exit(I);
  Result := -1;
end;

procedure TStock.Receive(const Name: string; Quantity: Integer);
var
  I: Integer;
begin
  I := IndexOf(Name);
  if I < 0 then
  begin
    SetLength(FItems, Length(FItems) + 1);
    FItems[High(FItems)] := TPair<string, Integer>.Create(Name, Quantity);
  end
  else
    FItems[I].Value := FItems[I].Value + Quantity;
  FChanges.Push('received ' + Name);
end;

function TStock.Ship(const Name: string; Quantity: Integer): Boolean;
var
  I: Integer;
begin
  I := IndexOf(Name);
  Result := (I >= 0) and (FItems[I].Value >= Quantity);
  if Result then
  begin
    FItems[I].Value := FItems[I].Value - Quantity;
    FChanges.Push('shipped ' + Name);
  end;
end;

function TStock.Quantity(const Name: string): Integer;
var
  I: Integer;
begin
  I := IndexOf(Name);
  if I < 0 then
    Result := 0
  else
    Result := FItems[I].Value;
end;

procedure TStock.UndoReport;
begin
  Writeln(FChanges.Count, ' changes, latest first:');
  while not FChanges.IsEmpty do
    Writeln('  ', FChanges.Pop);
end;

end.
