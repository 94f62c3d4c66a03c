{$mode delphi}
{ A generic priority queue kept as a binary heap in a dynamic array that
  grows by doubling.  The order comes from a comparison function given to
  the constructor, so one generic serves a min-heap of integers, a
  max-heap of strings and a scheduler of task records whose equal
  priorities keep their arrival order.  Taking from an empty queue raises. }
program delphi_priority_queue;

type
  EQueueEmpty = class(TObject)
  private
    FWhat: string;
  public
    constructor Create(const what: string);
    property What: string read FWhat;
  end;

  TPriorityQueue<T> = class
  public type
    TLess = function(const a, b: T): Boolean;
  private
    FItems: array of T;
    FCount: Integer;
    FLess: TLess;
    FName: string;
    procedure Swap(i, j: Integer);
    procedure SiftUp(i: Integer);
    procedure SiftDown(i: Integer);
  public
    constructor Create(const name: string; less: TLess);
    procedure Push(const item: T);
    function Pop: T;
    function Peek: T;
    function IsEmpty: Boolean;
    function Capacity: Integer;
    property Count: Integer read FCount;
  end;

  TTask = record
    Name: string;
    Priority: Integer;
    Seq: Integer;
  end;

constructor EQueueEmpty.Create(const what: string);
begin
  inherited Create;
  FWhat := what;
end;

constructor TPriorityQueue<T>.Create(const name: string; less: TLess);
begin
  inherited Create;
  FName := name;
  FLess := less;
  SetLength(FItems, 4);
  FCount := 0;
end;

procedure TPriorityQueue<T>.Swap(i, j: Integer);
var
  tmp: T;
begin
  tmp := FItems[i];
  FItems[i] := FItems[j];
  FItems[j] := tmp;
end;

procedure TPriorityQueue<T>.SiftUp(i: Integer);
var
  parent: Integer;
begin
  while i > 0 do
  begin
    parent := (i - 1) div 2;
    if not FLess(FItems[i], FItems[parent]) then
      Break;
    Swap(i, parent);
    i := parent;
  end;
end;

procedure TPriorityQueue<T>.SiftDown(i: Integer);
var
  child, best: Integer;
begin
  repeat
    best := i;
    child := 2 * i + 1;
    if (child < FCount) and FLess(FItems[child], FItems[best]) then
      best := child;
    if (child + 1 < FCount) and FLess(FItems[child + 1], FItems[best]) then
      best := child + 1;
    if best = i then
      Break;
    Swap(i, best);
    i := best;
  until False;
end;

procedure TPriorityQueue<T>.Push(const item: T);
begin
  if FCount = Length(FItems) then
    SetLength(FItems, 2 * FCount);
  FItems[FCount] := item;
  Inc(FCount);
  SiftUp(FCount - 1);
end;

function TPriorityQueue<T>.Pop: T;
begin
  if FCount = 0 then
    raise EQueueEmpty.Create(FName);
  Result := FItems[0];
  Dec(FCount);
  if FCount > 0 then
  begin
    FItems[0] := FItems[FCount];
    SiftDown(0);
  end;
  FItems[FCount] := Default(T);
end;

function TPriorityQueue<T>.Peek: T;
begin
  if FCount = 0 then
    raise EQueueEmpty.Create(FName);
  Result := FItems[0];
end;

function TPriorityQueue<T>.IsEmpty: Boolean;
begin
  Result := FCount = 0;
end;

function TPriorityQueue<T>.Capacity: Integer;
begin
  Result := Length(FItems);
end;

function IntLess(const a, b: Integer): Boolean;
begin
  Result := a < b;
end;

function StrGreater(const a, b: string): Boolean;
begin
  Result := a > b;
end;

function TaskBefore(const a, b: TTask): Boolean;
begin
  if a.Priority <> b.Priority then
    Result := a.Priority > b.Priority
  else
    Result := a.Seq < b.Seq;
end;

const
  Numbers: array[0..9] of Integer = (42, 7, 19, 3, 25, 7, 88, 1, 56, 12);
  Fruits: array[0..4] of string = ('pear', 'apple', 'fig', 'banana', 'cherry');

var
  ints: TPriorityQueue<Integer>;
  strs: TPriorityQueue<string>;
  tasks: TPriorityQueue<TTask>;
  seq, i, done: Integer;
  line: string;

procedure AddTask(const name: string; priority: Integer);
var
  t: TTask;
begin
  Inc(seq);
  t.Name := name;
  t.Priority := priority;
  t.Seq := seq;
  tasks.Push(t);
end;

procedure RunTasks(n: Integer);
var
  t: TTask;
begin
  while n > 0 do
  begin
    t := tasks.Pop;
    Inc(done);
    WriteLn('run ', t.Name, ' (priority ', t.Priority, ', arrival ', t.Seq, ')');
    Dec(n);
  end;
end;

begin
  ints := TPriorityQueue<Integer>.Create('numbers', IntLess);
  for i := Low(Numbers) to High(Numbers) do
  begin
    ints.Push(Numbers[i]);
    if i mod 3 = 0 then
      WriteLn('after ', Numbers[i], ': least ', ints.Peek, ', count ', ints.Count,
              ', capacity ', ints.Capacity);
  end;
  line := '';
  while not ints.IsEmpty do
  begin
    Str(ints.Pop, line);
    Write(line, ' ');
  end;
  WriteLn;
  ints.Free;

  strs := TPriorityQueue<string>.Create('fruits', StrGreater);
  for i := Low(Fruits) to High(Fruits) do
    strs.Push(Fruits[i]);
  while strs.Count > 0 do
    Write(strs.Pop, ' ');
  WriteLn;
  strs.Free;

  seq := 0;
  done := 0;
  tasks := TPriorityQueue<TTask>.Create('tasks', TaskBefore);
  AddTask('backup', 2);
  AddTask('email', 5);
  AddTask('compile', 8);
  AddTask('lint', 5);
  AddTask('deploy', 9);
  AddTask('tests', 8);
  RunTasks(3);
  AddTask('hotfix', 10);
  AddTask('docs', 1);
  WriteLn('next is ', tasks.Peek.Name, ' of ', tasks.Count);
  try
    RunTasks(10);
  except
    on E: EQueueEmpty do
      WriteLn('queue ', E.What, ' empty after ', done, ' tasks');
  end;
  tasks.Free;
end.
