{$mode tp}
{ A stack of heterogeneous items as Turbo-style objects allocated with
  New and freed with Dispose and their destructors; an undo list for a
  line editor. }
program tp_objects_stack;

type
  PAction = ^TAction;
  TAction = object
    next: PAction;
    constructor Init;
    destructor Done; virtual;
    procedure Undo(var line: string); virtual;
    function Describe: string; virtual;
  end;

  PInsert = ^TInsert;
  TInsert = object(TAction)
    at: integer;
    text: string[40];
    constructor Init(p: integer; const t: string);
    procedure Undo(var line: string); virtual;
    function Describe: string; virtual;
  end;

  PDelete = ^TDelete;
  TDelete = object(TAction)
    at: integer;
    removed: string[40];
    constructor Init(p: integer; const t: string);
    procedure Undo(var line: string); virtual;
    function Describe: string; virtual;
  end;

var
  top: PAction;
  line: string;
  disposed: integer;

constructor TAction.Init;
begin
  next := nil;
end;

destructor TAction.Done;
begin
  inc(disposed);
end;

procedure TAction.Undo(var line: string);
begin
end;

function TAction.Describe: string;
begin
  Describe := 'nothing';
end;

constructor TInsert.Init(p: integer; const t: string);
begin
  TAction.Init;
  at := p;
  text := t;
end;

procedure TInsert.Undo(var line: string);
begin
  Delete(line, at, length(text));
end;

function TInsert.Describe: string;
begin
  Describe := 'insert "' + text + '"';
end;

constructor TDelete.Init(p: integer; const t: string);
begin
  TAction.Init;
  at := p;
  removed := t;
end;

procedure TDelete.Undo(var line: string);
begin
  Insert(removed, line, at);
end;

function TDelete.Describe: string;
begin
  Describe := 'delete "' + removed + '"';
end;

procedure Push(a: PAction);
begin
  a^.next := top;
  top := a;
end;

procedure DoInsert(p: integer; const t: string);
begin
  Insert(t, line, p);
  Push(New(PInsert, Init(p, t)));
end;

procedure DoDelete(p, n: integer);
begin
  Push(New(PDelete, Init(p, Copy(line, p, n))));
  Delete(line, p, n);
end;

procedure UndoLast;
var
  a: PAction;
begin
  if top = nil then
    exit;
  a := top;
  top := a^.next;
  writeln('undo ', a^.Describe);
  a^.Undo(line);
  Dispose(a, Done);
end;

begin
  top := nil;
  disposed := 0;
  line := 'the cat sat';
  DoInsert(5, 'black ');
  writeln(line);
  DoDelete(1, 4);
  writeln(line);
  DoInsert(length(line) + 1, ' on the mat');
  writeln(line);
  while top <> nil do
  begin
    UndoLast;
    writeln(line);
  end;
  writeln('actions disposed: ', disposed);
end.
