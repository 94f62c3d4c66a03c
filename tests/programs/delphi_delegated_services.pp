{$mode delphi}
{ A service host that implements its interfaces by delegation: an
  interface field, an object field, a static getter answering an
  interface (or nil), a virtual getter answering an interface (overridden
  by a descendant), and static and virtual getters answering objects.
  Each interface is reached by a direct assignment, by as, by
  QueryInterface and by GetInterface; the delegates are freed when the
  last reference goes. }
program delphi_delegated_services;

type
  ILog = interface
    ['{5D0E7C10-0001-4000-8000-0000000000A1}']
    procedure Add(const s: string);
    function Count: Integer;
  end;
  IClock = interface
    ['{5D0E7C10-0001-4000-8000-0000000000A2}']
    function Now: Integer;
  end;
  IStore = interface
    ['{5D0E7C10-0001-4000-8000-0000000000A3}']
    function Get(const key: string): string;
  end;
  INamer = interface
    ['{5D0E7C10-0001-4000-8000-0000000000A4}']
    function Name: string;
  end;
  ICounter = interface
    ['{5D0E7C10-0001-4000-8000-0000000000A5}']
    function Next: Integer;
  end;
  ISpare = interface
    ['{5D0E7C10-0001-4000-8000-0000000000A6}']
    function Spare: Integer;
  end;

  TLog = class(TInterfacedObject, ILog)
  private
    FLines: Integer;
    FTag: string;
  public
    constructor Create(const tag: string);
    destructor Destroy; override;
    procedure Add(const s: string);
    function Count: Integer;
  end;

  TClock = class(TInterfacedObject, IClock)
    FTicks: Integer;
    destructor Destroy; override;
    function Now: Integer;
  end;

  TStore = class(TInterfacedObject, IStore)
    function Get(const key: string): string;
  end;

  TNamer = class(TInterfacedObject, INamer)
    FName: string;
    constructor Create(const name: string);
    function Name: string;
  end;

  TCounter = class(TInterfacedObject, ICounter)
    FValue: Integer;
    function Next: Integer;
  end;

  TSpare = class(TInterfacedObject, ISpare)
    function Spare: Integer;
  end;

  THost = class(TInterfacedObject, ILog, IClock, IStore, INamer, ICounter, ISpare)
  private
    FLog: ILog;
    FStore: TStore;
    FClock: IClock;
    FNamer: TNamer;
    FCounter: TCounter;
    FSpare: ISpare;
    function GetNamer: TNamer;
    function GetSpare: ISpare;
  protected
    function GetCounter: TCounter; virtual;
  public
    constructor Create;
    destructor Destroy; override;
    function ClockSource: string; virtual;
    function GetClock: IClock; virtual;
    property Log: ILog read FLog implements ILog;
    property Store: TStore read FStore implements IStore;
    property Clock: IClock read GetClock implements IClock;
    property Namer: TNamer read GetNamer implements INamer;
    property Counter: TCounter read GetCounter implements ICounter;
    property Spare: ISpare read GetSpare implements ISpare;
  end;

  TTestHost = class(THost)
  private
    FTestClock: IClock;
    FTestCounter: TCounter;
  public
    constructor Create;
    destructor Destroy; override;
    function ClockSource: string; override;
    function GetClock: IClock; override;
    function GetCounter: TCounter; override;
  end;

var
  freed: Integer;

constructor TLog.Create(const tag: string);
begin
  inherited Create;
  FTag := tag;
end;

destructor TLog.Destroy;
begin
  writeln('  log ', FTag, ' freed after ', FLines, ' lines');
  Inc(freed);
  inherited Destroy;
end;

procedure TLog.Add(const s: string);
begin
  Inc(FLines);
  writeln('  ', FTag, ': ', s);
end;

function TLog.Count: Integer; begin Result := FLines; end;

destructor TClock.Destroy;
begin
  Inc(freed);
  inherited Destroy;
end;

function TClock.Now: Integer;
begin
  Inc(FTicks, 10);
  Result := FTicks;
end;

function TStore.Get(const key: string): string; begin Result := 'value of ' + key; end;

constructor TNamer.Create(const name: string);
begin
  inherited Create;
  FName := name;
end;

function TNamer.Name: string; begin Result := FName; end;
function TSpare.Spare: Integer; begin Result := 42; end;

function TCounter.Next: Integer;
begin
  Inc(FValue);
  Result := FValue;
end;

constructor THost.Create;
begin
  inherited Create;
  FLog := TLog.Create('host');
  FStore := TStore.Create;
  FStore._AddRef;
  FClock := TClock.Create;
  FNamer := TNamer.Create('plain host');
  FNamer._AddRef;
  FCounter := TCounter.Create;
  FCounter._AddRef;
end;

destructor THost.Destroy;
begin
  FStore._Release;
  FNamer._Release;
  FCounter._Release;
  inherited Destroy;
end;

function THost.GetClock: IClock; begin Result := FClock; end;
function THost.ClockSource: string; begin Result := 'real clock'; end;
function THost.GetNamer: TNamer; begin Result := FNamer; end;
function THost.GetCounter: TCounter; begin Result := FCounter; end;
function THost.GetSpare: ISpare; begin Result := FSpare; end;

constructor TTestHost.Create;
var
  clock: TClock;
begin
  inherited Create;
  clock := TClock.Create;
  clock.FTicks := 1000;
  FTestClock := clock;
  FTestCounter := TCounter.Create;
  FTestCounter.FValue := 100;
  FTestCounter._AddRef;
  FSpare := TSpare.Create;
end;

destructor TTestHost.Destroy;
begin
  FTestCounter._Release;
  inherited Destroy;
end;

function TTestHost.ClockSource: string; begin Result := 'test clock'; end;
function TTestHost.GetClock: IClock; begin Result := FTestClock; end;
function TTestHost.GetCounter: TCounter; begin Result := FTestCounter; end;

procedure Exercise(host: THost);
var
  u: IInterface;
  log: ILog;
  clock: IClock;
  store: IStore;
  namer: INamer;
  counter: ICounter;
  spare: ISpare;
begin
  writeln(host.ClassName, ' (', host.ClockSource, ')');
  u := host;

  { A field holding the interface. }
  log := host;
  log.Add('direct');
  log := nil;
  if u.QueryInterface(ILog, log) = S_OK then
    log.Add('query');
  log := nil;
  if host.GetInterface(ILog, log) then
    log.Add('get');
  (u as ILog).Add('as');

  { A field holding an object. }
  store := host;
  writeln('  store: ', store.Get('a'));
  store := nil;
  writeln('  store query: ', u.QueryInterface(IStore, store) = S_OK, ' ', store.Get('b'));
  writeln('  store as: ', (u as IStore).Get('c'));

  { A virtual getter answering an interface. }
  clock := host;
  writeln('  clock direct: ', clock.Now);
  clock := nil;
  writeln('  clock query: ', u.QueryInterface(IClock, clock) = S_OK, ' ', clock.Now);
  clock := nil;
  writeln('  clock get: ', host.GetInterface(IClock, clock), ' ', clock.Now);
  writeln('  clock as: ', (u as IClock).Now);
  writeln('  clock is: ', host is IClock);

  { A static getter answering an object. }
  namer := nil;
  writeln('  namer query: ', u.QueryInterface(INamer, namer) = S_OK, ' ', namer.Name);
  writeln('  namer as: ', (host as INamer).Name);

  { A virtual getter answering an object. }
  counter := nil;
  writeln('  counter get: ', host.GetInterface(ICounter, counter), ' ', counter.Next);
  writeln('  counter as: ', (u as ICounter).Next, ' ', (u as ICounter).Next);

  { A static getter answering an interface, or nil: then the interface
    is not there. }
  spare := nil;
  if u.QueryInterface(ISpare, spare) = S_OK then
    writeln('  spare query: ', spare.Spare)
  else
    writeln('  spare query: none ', spare = nil);
  spare := nil;
  writeln('  spare get: ', host.GetInterface(ISpare, spare));
end;

var
  host: THost;
  hold: IInterface;
  keep: ILog;
begin
  freed := 0;
  host := THost.Create;
  hold := host;
  Exercise(host);
  { The delegate outlives the host while a reference to it is kept. }
  host.GetInterface(ILog, keep);
  hold := nil;
  writeln('host released, freed ', freed);
  keep.Add('after the host');
  writeln('lines kept: ', keep.Count);
  keep := nil;
  writeln('freed ', freed);

  host := TTestHost.Create;
  hold := host;
  Exercise(host);
  hold := nil;
  writeln('freed ', freed);
end.
