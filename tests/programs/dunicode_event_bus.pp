{$mode delphiunicode}
{ An event bus in mode delphiunicode, where string is UnicodeString:
  listeners are interfaces and method pointers; a listener that fails
  raises an exception that the bus catches and records, the others still
  get the event, and the bus then raises one exception of its own that
  names the first failure. }
program dunicode_event_bus;

type
  EListener = class
  private
    FWho: string;
    FReason: string;
  public
    constructor Create(const AWho, AReason: string);
    property Who: string read FWho;
    property Reason: string read FReason;
  end;

  EDelivery = class
  private
    FFailures: Integer;
    FFirst: string;
  public
    constructor Create(AFailures: Integer; const AFirst: string);
    property Failures: Integer read FFailures;
    property First: string read FFirst;
  end;

  IListener = interface
    ['{5E1A0C11-2B3C-4D5E-8F90-A1B2C3D4E5F6}']
    function Name: string;
    procedure Notify(const Topic, Data: string);
  end;

  TNotifyProc = procedure(const Topic, Data: string) of object;

  TBus = class
  private
    FListeners: array of IListener;
    FHooks: array of TNotifyProc;
    FLog: string;
  public
    destructor Destroy; override;
    procedure Subscribe(const L: IListener);
    procedure Hook(P: TNotifyProc);
    procedure Publish(const Topic, Data: string);
    property Log: string read FLog;
  end;

  TPrinter = class(TInterfacedObject, IListener)
  private
    FPrefix: string;
  public
    constructor Create(const APrefix: string);
    destructor Destroy; override;
    function Name: string;
    procedure Notify(const Topic, Data: string);
  end;

  TCounter = class(TInterfacedObject, IListener)
  private
    FCount: Integer;
    FLimit: Integer;
  public
    constructor Create(ALimit: Integer);
    destructor Destroy; override;
    function Name: string;
    procedure Notify(const Topic, Data: string);
  end;

  TAudit = class
  private
    FSeen: Integer;
  public
    procedure OnEvent(const Topic, Data: string);
    property Seen: Integer read FSeen;
  end;

constructor EListener.Create(const AWho, AReason: string);
begin
  inherited Create;
  FWho := AWho;
  FReason := AReason;
end;

constructor EDelivery.Create(AFailures: Integer; const AFirst: string);
begin
  inherited Create;
  FFailures := AFailures;
  FFirst := AFirst;
end;

destructor TBus.Destroy;
var
  i: Integer;
begin
  for i := 0 to High(FListeners) do
    FListeners[i] := nil;
  inherited;
end;

procedure TBus.Subscribe(const L: IListener);
begin
  SetLength(FListeners, Length(FListeners) + 1);
  FListeners[High(FListeners)] := L;
end;

procedure TBus.Hook(P: TNotifyProc);
begin
  SetLength(FHooks, Length(FHooks) + 1);
  FHooks[High(FHooks)] := P;
end;

procedure TBus.Publish(const Topic, Data: string);
var
  L: IListener;
  P: TNotifyProc;
  Failures: Integer;
  First: string;
begin
  Failures := 0;
  First := '';
  for L in FListeners do
    try
      L.Notify(Topic, Data);
    except
      on E: EListener do
      begin
        Inc(Failures);
        if First = '' then
          First := E.Who + ': ' + E.Reason;
        FLog := FLog + '[' + E.Who + ' failed on ' + Topic + ']';
      end;
    end;
  for P in FHooks do
    P(Topic, Data);
  if Failures > 0 then
    raise EDelivery.Create(Failures, First);
end;

constructor TPrinter.Create(const APrefix: string);
begin
  inherited Create;
  FPrefix := APrefix;
end;

destructor TPrinter.Destroy;
begin
  Writeln(FPrefix, ' printer gone');
  inherited;
end;

function TPrinter.Name: string;
begin
  Result := FPrefix + ' printer';
end;

procedure TPrinter.Notify(const Topic, Data: string);
begin
  if Data = '' then
    raise EListener.Create(Name, 'nothing to print');
  Writeln(FPrefix, ' <', Topic, '> ', Data);
end;

constructor TCounter.Create(ALimit: Integer);
begin
  inherited Create;
  FLimit := ALimit;
end;

destructor TCounter.Destroy;
begin
  Writeln('counter gone after ', FCount, ' events');
  inherited;
end;

function TCounter.Name: string;
begin
  Result := 'counter';
end;

procedure TCounter.Notify(const Topic, Data: string);
begin
  Inc(FCount);
  if FCount > FLimit then
    raise EListener.Create(Name, 'limit reached');
end;

procedure TAudit.OnEvent(const Topic, Data: string);
begin
  Inc(FSeen);
  Writeln('audit #', FSeen, ': ', Topic, ' (', Length(Data), ' characters)');
end;

procedure Send(Bus: TBus; const Topic, Data: string);
begin
  try
    Bus.Publish(Topic, Data);
  except
    on E: EDelivery do
      Writeln('delivery of ', Topic, ' failed ', E.Failures, ' time(s), first: ', E.First);
  end;
end;

var
  Bus: TBus;
  Audit: TAudit;

begin
  Bus := TBus.Create;
  Audit := TAudit.Create;
  Bus.Subscribe(TPrinter.Create('left'));
  Bus.Subscribe(TCounter.Create(2));
  Bus.Subscribe(TPrinter.Create('right'));
  Bus.Hook(Audit.OnEvent);
  Send(Bus, 'open', 'door 1');
  Send(Bus, 'note', '');
  Send(Bus, 'close', 'door 1');
  Writeln('log: ', Bus.Log);
  Writeln('audit saw ', Audit.Seen, ' events');
  Bus.Free;
  Audit.Free;
  Writeln('done');
end.
