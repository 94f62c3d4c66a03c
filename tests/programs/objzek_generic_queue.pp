{$mode objzek}
{ A generic FIFO queue of linked nodes made with New and freed with
  Dispose, used to simulate a round-robin scheduler of jobs. }
program objzek_generic_queue;

type
  generic TQueue<T> = class
  type
    PNode = ^TNode;
    TNode = record
      value: T;
      next: PNode;
    end;
  private
    FHead, FTail: PNode;
    FCount: integer;
  public
    destructor Destroy; override;
    procedure Enqueue(const v: T);
    function Dequeue: T;
    function Empty: boolean;
    property Count: integer read FCount;
  end;

  TJob = record
    name: string;
    remaining: integer;
  end;

  TJobQueue = specialize TQueue<TJob>;
  TIntQueue = specialize TQueue<integer>;

destructor TQueue.Destroy;
begin
  while not Empty do
    Dequeue;
  inherited Destroy;
end;

procedure TQueue.Enqueue(const v: T);
var
  n: PNode;
begin
  New(n);
  n^.value := v;
  n^.next := nil;
  if FTail = nil then
    FHead := n
  else
    FTail^.next := n;
  FTail := n;
  inc(FCount);
end;

function TQueue.Dequeue: T;
var
  n: PNode;
begin
  n := FHead;
  Result := n^.value;
  FHead := n^.next;
  if FHead = nil then
    FTail := nil;
  Dispose(n);
  dec(FCount);
end;

function TQueue.Empty: boolean;
begin
  Result := FHead = nil;
end;

function Job(const name: string; work: integer): TJob;
begin
  Result.name := name;
  Result.remaining := work;
end;

const
  Slice = 3;

var
  jobs: TJobQueue;
  finished: TIntQueue;
  j: TJob;
  clock: integer;

begin
  jobs := TJobQueue.Create;
  finished := TIntQueue.Create;
  jobs.Enqueue(Job('compile', 7));
  jobs.Enqueue(Job('link', 2));
  jobs.Enqueue(Job('test', 9));
  jobs.Enqueue(Job('pack', 4));
  clock := 0;
  while not jobs.Empty do
  begin
    j := jobs.Dequeue;
    if j.remaining > Slice then
    begin
      clock := clock + Slice;
      j.remaining := j.remaining - Slice;
      jobs.Enqueue(j);
    end
    else
    begin
      clock := clock + j.remaining;
      writeln(j.name: 8, ' done at ', clock);
      finished.Enqueue(clock);
    end;
  end;
  write('completion times:');
  while finished.Count > 0 do
    write(' ', finished.Dequeue);
  writeln;
  jobs.Enqueue(Job('left over', 1));
  jobs.Free;
  finished.Free;
  writeln('queues freed');
end.
