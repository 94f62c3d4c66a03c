{$mode objzek}
{$modeswitch advancedrecords}
{ A registry of plugins.  Each slot is a record whose Initialize and
  Finalize operators keep a count of live slots and give a fresh slot its
  default priority; the slots live in a dynamic array that grows with
  SetLength.  Plugins are made by factories, class methods kept as method
  pointers (the class is their Self), and are reached through an
  interface whose QueryInterface answers through GetInterface, so that
  is and as lead back to the object.  A plugin that refuses in
  AfterConstruction is destroyed before the exception reaches the
  registry; a sealed class is tested with is on a call's result. }
program objzek_managed_registry;

type
  IPlugin = interface
    ['{6D0A1C52-8E0B-4D2B-9A44-0B7C8E2D5F10}']
    function Describe: string;
  end;

  TPlugin = class(TObject, IUnknown, IPlugin)
    FRefs: LongInt;
    function QueryInterface(const iid: TGUID; var obj): HRESULT;
    function _AddRef: LongInt;
    function _Release: LongInt;
    function Describe: string; virtual;
    class function Make: TPlugin; virtual;
    destructor Destroy; override;
  end;
  TPluginClass = class of TPlugin;

  TEcho = class(TPlugin)
    function Describe: string; override;
    class function Make: TPlugin; override;
  end;

  TStrict = class sealed(TPlugin)
    procedure AfterConstruction; override;
  end;

  EPluginRefused = class
    Reason: string;
    constructor Create(const r: string);
  end;

  TFactory = function: TPlugin of object;

  TSlot = record
    Name: string;
    Priority: LongInt;
    Plugin: IPlugin;
    class operator Initialize(var s: TSlot);
    class operator Finalize(var s: TSlot);
  end;

var
  LiveSlots: LongInt = 0;
  Destroyed: LongInt = 0;

class operator TSlot.Initialize(var s: TSlot);
begin
  s.Priority := 10;
  Inc(LiveSlots);
end;

class operator TSlot.Finalize(var s: TSlot);
begin
  Dec(LiveSlots);
end;

constructor EPluginRefused.Create(const r: string);
begin
  Reason := r;
end;

function TPlugin.QueryInterface(const iid: TGUID; var obj): HRESULT;
begin
  if GetInterface(iid, obj) then Result := 0 else Result := HRESULT($80004002);
end;

function TPlugin._AddRef: LongInt; begin Inc(FRefs); Result := FRefs; end;

function TPlugin._Release: LongInt;
begin
  Dec(FRefs);
  Result := FRefs;
  if FRefs = 0 then Destroy;
end;

function TPlugin.Describe: string; begin Result := 'plain ' + ClassName; end;
class function TPlugin.Make: TPlugin; begin Result := Create; end;

destructor TPlugin.Destroy;
begin
  Inc(Destroyed);
  inherited Destroy;
end;

function TEcho.Describe: string; begin Result := 'echo ' + ClassName; end;
class function TEcho.Make: TPlugin; begin Result := TEcho.Create; end;

procedure TStrict.AfterConstruction;
begin
  raise EPluginRefused.Create('strict plugins are refused');
end;

var
  Slots: array of TSlot;

procedure AddSlot(const name: string; factory: TFactory);
var
  n: LongInt;
begin
  n := Length(Slots);
  SetLength(Slots, n + 1);
  Slots[n].Name := name;
  Slots[n].Plugin := factory();
  if name = 'urgent' then Slots[n].Priority := 1;
end;

function MakeStrict: TStrict;
begin
  writeln('making a strict plugin');
  Result := TStrict(TStrict.NewInstance);
end;

var
  kind: TPluginClass;
  factory: TFactory;
  i: LongInt;
  p: TPlugin;
  ok: Boolean;
begin
  factory := @TPlugin.Make;
  AddSlot('first', factory);
  kind := TEcho;
  factory := @kind.Make;
  AddSlot('second', factory);
  p := TEcho.Create;
  factory := @p.Make;
  AddSlot('urgent', factory);
  p.Free;
  writeln('slots ', Length(Slots), ' live ', LiveSlots);
  for i := 0 to High(Slots) do
    with Slots[i] do
      writeln(Name, ' ', Priority, ' ', Plugin.Describe, ' is TEcho ', Plugin is TEcho,
        ' refs ', (Plugin as TPlugin).FRefs);
  SetLength(Slots, 5);
  writeln('grown live ', LiveSlots, ' priorities ', Slots[3].Priority, ' ', Slots[4].Priority,
    ' empty ', Slots[4].Plugin = nil);
  try
    factory := @TStrict.Make;
    AddSlot('strict', factory);
  except
    on E: EPluginRefused do writeln('refused: ', E.Reason, ', destroyed ', Destroyed);
  end;
  ok := MakeStrict is TStrict;
  writeln('strict test ', ok);
  SetLength(Slots, 1);
  writeln('shrunk live ', LiveSlots, ' destroyed ', Destroyed);
  Slots := nil;
  writeln('cleared live ', LiveSlots, ' destroyed ', Destroyed);
end.
