{ zek-options: -Twasip1threads }
{ A pool of four worker threads takes tasks, which are interfaces, from a
  queue that the main thread fills, runs them and hands them back through
  a second queue.  Each task is held by the queue, by a worker and by the
  main thread in turn, and every worker reads the same settings interface
  many times while it works, so that the reference counts of one object
  change in several threads at once.  A task that fails raises an
  exception inside its worker, which the worker catches.  The main thread
  prints the results in task order; at the end every task object has
  been destroyed exactly once and the settings object is held once. }
{$mode objzek}
program objzek_threads_intf_pool;

const
  TaskCount = 24;
  WorkerCount = 4;
  QueueSize = 32;

type
  ISettings = interface
    ['{1F6A7E10-3C2B-4D5E-8F90-A1B2C3D4E5F6}']
    function Modulus: LongInt;
  end;

  ITask = interface
    ['{2A7B8F21-4D3C-5E6F-9001-B2C3D4E5F607}']
    function Id: LongInt;
    procedure Run(const settings: ISettings);
    function Outcome: string;
  end;

  EBadTask = class
    Why: string;
    constructor Create(const reason: string);
  end;

  TSettings = class(TInterfacedObject, ISettings)
    function Modulus: LongInt;
  end;

  TTask = class(TInterfacedObject, ITask)
  private
    FId, FArgument, FValue: LongInt;
    FFailure: string;
  public
    constructor Create(id, argument: LongInt);
    destructor Destroy; override;
    function Id: LongInt;
    procedure Run(const settings: ISettings);
    function Outcome: string;
    function Compute(const settings: ISettings): LongInt; virtual; abstract;
  end;

  { The sum of the squares up to the argument, modulo the settings' modulus. }
  TSquareSum = class(TTask)
    function Compute(const settings: ISettings): LongInt; override;
  end;

  { The number of steps of the 3n + 1 sequence from the argument; an
    argument below 1 fails. }
  TCollatz = class(TTask)
    function Compute(const settings: ISettings): LongInt; override;
  end;

  TQueue = record
    lock: LongInt;
    head, count: LongInt;
    items: array[0..QueueSize - 1] of ITask;
  end;

var
  work, done: TQueue;
  shared: ISettings;
  settingsObject: TSettings;
  created, destroyed, processed: LongInt;
  stopping: LongInt;

constructor EBadTask.Create(const reason: string);
begin
  Why := reason;
end;

function TSettings.Modulus: LongInt;
begin
  Result := 1000003;
end;

constructor TTask.Create(id, argument: LongInt);
begin
  inherited Create;
  FId := id;
  FArgument := argument;
  FValue := -1;
  AtomicIncrement(created);
end;

destructor TTask.Destroy;
begin
  AtomicIncrement(destroyed);
  inherited Destroy;
end;

function TTask.Id: LongInt;
begin
  Result := FId;
end;

procedure TTask.Run(const settings: ISettings);
begin
  try
    FValue := Compute(settings);
  except
    on e: EBadTask do
      FFailure := e.Why;
  end;
end;

function TTask.Outcome: string;
begin
  if FFailure <> '' then
    Result := 'failed: ' + FFailure
  else
    Str(FValue, Result);
end;

function TSquareSum.Compute(const settings: ISettings): LongInt;
var
  i: LongInt;
  sum: Int64;
  local: ISettings;
begin
  sum := 0;
  for i := 1 to FArgument do
  begin
    { A reference of its own, taken and given up each round. }
    local := settings;
    sum := (sum + Int64(i) * i) mod local.Modulus;
    local := nil;
  end;
  Result := sum;
end;

function TCollatz.Compute(const settings: ISettings): LongInt;
var
  n: Int64;
  steps: LongInt;
  local: ISettings;
  text: string;
begin
  if FArgument < 1 then
  begin
    Str(FArgument, text);
    raise EBadTask.Create('no sequence from ' + text);
  end;
  n := FArgument;
  steps := 0;
  while n <> 1 do
  begin
    local := settings;
    if Odd(n) then
      n := 3 * n + 1
    else
      n := n div 2;
    Inc(steps);
    local := nil;
  end;
  Result := steps;
end;

procedure Lock(var q: TQueue);
var
  taken: Boolean;
begin
  repeat
    AtomicCmpExchange(q.lock, 1, 0, taken);
  until taken;
end;

procedure Unlock(var q: TQueue);
begin
  AtomicExchange(q.lock, 0);
end;

function Push(var q: TQueue; const t: ITask): Boolean;
begin
  Lock(q);
  Result := q.count < QueueSize;
  if Result then
  begin
    q.items[(q.head + q.count) mod QueueSize] := t;
    Inc(q.count);
  end;
  Unlock(q);
end;

function Pop(var q: TQueue; out t: ITask): Boolean;
begin
  t := nil;
  Lock(q);
  Result := q.count > 0;
  if Result then
  begin
    t := q.items[q.head];
    q.items[q.head] := nil;
    q.head := (q.head + 1) mod QueueSize;
    Dec(q.count);
  end;
  Unlock(q);
end;

function Worker(p: Pointer): PtrInt;
var
  t: ITask;
  mine: ISettings;
begin
  Result := 0;
  mine := shared;
  while AtomicCmpExchange(stopping, 0, 0) = 0 do
    if Pop(work, t) then
    begin
      t.Run(mine);
      AtomicIncrement(processed);
      while not Push(done, t) do
        ;
      t := nil;
      Inc(Result);
    end;
end;

function MakeTask(i: LongInt): ITask;
begin
  case i mod 3 of
    0: Result := TSquareSum.Create(i, 2000 + i * 37);
    1: Result := TCollatz.Create(i, 27 + i * 11);
  else
    if i mod 5 = 2 then
      Result := TCollatz.Create(i, -i)
    else
      Result := TSquareSum.Create(i, i * 101);
  end;
end;

{ Runs every task through the pool and prints the results; the task
  objects live while the results array holds them. }
procedure RunPool;
var
  ids: array[1..WorkerCount] of TThreadID;
  results: array[1..TaskCount] of ITask;
  t, pending: ITask;
  i, next, received: LongInt;
  ran: LongWord;
begin
  for i := 1 to WorkerCount do
    ids[i] := BeginThread(@Worker, nil);
  next := 1;
  received := 0;
  while received < TaskCount do
  begin
    { A task the full queue did not take waits for the next round. }
    if (pending = nil) and (next <= TaskCount) then
    begin
      pending := MakeTask(next);
      Inc(next);
    end;
    if (pending <> nil) and Push(work, pending) then
      pending := nil;
    if Pop(done, t) then
    begin
      results[t.Id] := t;
      t := nil;
      Inc(received);
    end;
  end;
  AtomicExchange(stopping, 1);
  ran := 0;
  for i := 1 to WorkerCount do
  begin
    ran := ran + WaitForThreadTerminate(ids[i], 0);
    CloseThread(ids[i]);
  end;
  for i := 1 to TaskCount do
    writeln('task ', i: 2, ': ', results[i].Outcome);
  writeln('tasks run by the workers: ', ran, ' (', processed, ')');
  writeln('task objects alive: ', created - destroyed);
end;

begin
  settingsObject := TSettings.Create;
  shared := settingsObject;
  RunPool;
  writeln('task objects created ', created, ', destroyed ', destroyed);
  writeln('settings references: ', settingsObject.RefCount);
  shared := nil;
end.
