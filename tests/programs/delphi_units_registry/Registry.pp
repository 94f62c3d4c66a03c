{$mode delphi}
{ Named values kept by a registry class.  The class counts its instances
  in a class variable set up by a class constructor and reported by a
  class destructor; failing calls raise the unit's exception class. }
unit Registry;

interface

type
  ERegistry = class
  private
    FMsg: string;
  public
    constructor Create(const Msg: string);
    property Msg: string read FMsg;
  end;

  TEntry = class
  private
    FKey: string;
    FValue: Integer;
  public
    constructor Create(const Key: string; Value: Integer);
    destructor Destroy; override;
    property Key: string read FKey;
    property Value: Integer read FValue;
  end;

  TRegistry = class
  private
    class var FInstances: Integer;
  private
    FEntries: array of TEntry;
    function Find(const Key: string): TEntry;
    function GetValue(const Key: string): Integer;
  public
    class constructor Init;
    class destructor Done;
    constructor Create;
    destructor Destroy; override;
    procedure Put(const Key: string; Value: Integer);
    property Values[const Key: string]: Integer read GetValue; default;
  end;

implementation

constructor ERegistry.Create(const Msg: string);
begin
  inherited Create;
  FMsg := Msg;
end;

constructor TEntry.Create(const Key: string; Value: Integer);
begin
  inherited Create;
  FKey := Key;
  if Value < 0 then
    raise ERegistry.Create('negative value for ' + Key);
  FValue := Value;
  Writeln('entry ', Key, ' made');
end;

destructor TEntry.Destroy;
begin
  Writeln('entry ', FKey, ' destroyed');
  inherited;
end;

class constructor TRegistry.Init;
begin
  FInstances := 0;
  Writeln('registry unit: class constructor');
end;

class destructor TRegistry.Done;
begin
  Writeln('registry unit: class destructor, ', FInstances, ' registries were made');
end;

constructor TRegistry.Create;
begin
  inherited Create;
  Inc(FInstances);
end;

destructor TRegistry.Destroy;
var
  E: TEntry;
begin
  for E in FEntries do
    E.Free;
  inherited;
end;

function TRegistry.Find(const Key: string): TEntry;
var
  E: TEntry;
begin
  for E in FEntries do
    if E.Key = Key then
      Exit(E);
  Result := nil;
end;

function TRegistry.GetValue(const Key: string): Integer;
var
  E: TEntry;
begin
  E := Find(Key);
  if E = nil then
    raise ERegistry.Create('no entry ' + Key);
  Result := E.Value;
end;

procedure TRegistry.Put(const Key: string; Value: Integer);
var
  E: TEntry;
begin
  if Find(Key) <> nil then
    raise ERegistry.Create('duplicate key ' + Key);
  E := TEntry.Create(Key, Value);
  SetLength(FEntries, Length(FEntries) + 1);
  FEntries[High(FEntries)] := E;
end;

initialization
  Writeln('registry unit: initialization');

finalization
  Writeln('registry unit: finalization');
end.
