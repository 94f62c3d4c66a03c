{$mode objzek}
{ A parts list whose builders refuse bad input by raising in their
  constructors.  A failed construction hands the half-built object to its
  destructor (which writes what it tears down and frees the parts it
  already made) and the exception goes on to the caller: through nested
  constructors, through handlers that re-raise, and hundreds of times in a
  row, each exception object freed when handled. }
program objzek_ctor_failures;

type
  EPart = class
    msg: ShortString;
    constructor Create(const m: ShortString);
    destructor Destroy; override;
  end;

  EBadSize = class(EPart)
  end;

  TPart = class
    name: ShortString;
    size: LongInt;
    constructor Create(const n: ShortString; s: LongInt);
    destructor Destroy; override;
  end;

  TAssembly = class
    title: ShortString;
    left, right: TPart;
    constructor Create(const t: ShortString; ls, rs: LongInt);
    destructor Destroy; override;
    function Weight: LongInt;
  end;

  TLabelled = class(TAssembly)
    tag: LongInt;
    constructor Create(const t: ShortString; ls, rs, tg: LongInt);
    procedure AfterConstruction; override;
  end;

var
  verbose: Boolean;
  partsLive, errorsFreed, afterCalls: LongInt;

constructor EPart.Create(const m: ShortString);
begin
  msg := m;
end;

destructor EPart.Destroy;
begin
  Inc(errorsFreed);
  inherited Destroy;
end;

constructor TPart.Create(const n: ShortString; s: LongInt);
begin
  name := n;
  if s <= 0 then
    raise EBadSize.Create('bad size for ' + n);
  size := s;
  Inc(partsLive);
end;

destructor TPart.Destroy;
begin
  if size > 0 then
    Dec(partsLive);
  if verbose then
    WriteLn('    part ', name, ' gone');
  inherited Destroy;
end;

constructor TAssembly.Create(const t: ShortString; ls, rs: LongInt);
begin
  title := t;
  left := TPart.Create(t + '.left', ls);
  right := TPart.Create(t + '.right', rs);
  if ls + rs > 100 then
    raise EPart.Create(t + ' too heavy');
end;

destructor TAssembly.Destroy;
begin
  if verbose then
    WriteLn('  tearing down ', title);
  left.Free;
  right.Free;
  inherited Destroy;
end;

function TAssembly.Weight: LongInt;
begin
  Weight := left.size + right.size;
end;

constructor TLabelled.Create(const t: ShortString; ls, rs, tg: LongInt);
begin
  if tg < 0 then
    raise EPart.Create('negative tag');
  inherited Create(t, ls, rs);
  tag := tg;
end;

procedure TLabelled.AfterConstruction;
begin
  Inc(afterCalls);
end;

procedure try_build(const t: ShortString; ls, rs: LongInt);
var
  a: TAssembly;
begin
  try
    a := TAssembly.Create(t, ls, rs);
    WriteLn('built ', t, ' weighing ', a.Weight);
    a.Free;
  except
    on e: EBadSize do
      WriteLn('refused (size): ', e.msg);
    on e: EPart do
      WriteLn('refused: ', e.msg);
  end;
end;

{ Re-raises after noting the failure. }
function build_or_pass(const t: ShortString; ls, rs, tg: LongInt): TLabelled;
begin
  try
    build_or_pass := TLabelled.Create(t, ls, rs, tg);
  except
    WriteLn('  (', t, ' failed, passing it on)');
    raise;
  end;
end;

procedure labelled(const t: ShortString; ls, rs, tg: LongInt);
var
  l: TLabelled;
begin
  try
    l := build_or_pass(t, ls, rs, tg);
    WriteLn('labelled ', t, ' tag ', l.tag, ' weight ', l.Weight);
    l.Free;
  except
    on e: EPart do
      WriteLn('caught: ', e.msg);
  end;
end;

var
  i, failures: LongInt;

begin
  verbose := True;
  try_build('frame', 10, 20);
  try_build('wheel', 5, 0);
  try_build('crane', 60, 50);
  try_build('base', -1, 3);
  labelled('door', 4, 6, 7);
  labelled('hatch', 4, 6, -1);
  labelled('lid', 4, -6, 2);
  WriteLn('live parts: ', partsLive, ', errors freed: ', errorsFreed,
    ', after-construction calls: ', afterCalls);

  verbose := False;
  failures := 0;
  for i := 1 to 500 do
    try
      TAssembly.Create('bulk', i mod 7, 100 - i mod 3).Free;
    except
      on e: EPart do
        Inc(failures);
    end;
  WriteLn('bulk: ', failures, ' failures, live parts: ', partsLive,
    ', errors freed: ', errorsFreed);

  failures := 0;
  for i := 1 to 300 do
    try
      try
        TLabelled.Create('loop', 1, 1, -i).Free;
      except
        raise;
      end;
    except
      Inc(failures);
    end;
  WriteLn('re-raised: ', failures, ', live parts: ', partsLive,
    ', errors freed: ', errorsFreed, ', after-construction calls: ', afterCalls);
end.
