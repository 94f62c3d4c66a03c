{ zek-options: -CTLEGACYEXCEPTIONS }
{$mode delphi}
{ Log writers that own text files.  A writer opens its file in its
  constructor and refuses a bad name by raising there: the destructor of
  the half-built writer runs (closing what it opened) and the caller
  handles the exception.  Helper routines keep their own text and typed
  files in locals, in records and in arrays; they run in loops, after
  routines that filled the stack, and some are left by exceptions, yet
  every file written is complete when read back. }
program delphi_log_writers;

type
  ELog = class
    Text: ShortString;
    constructor Create(const s: ShortString);
    destructor Destroy; override;
  end;

  TWriter = class
    FileName: ShortString;
    F: TextFile;
    Lines: Integer;
    Opened: Boolean;
    constructor Create(const name: ShortString; limit: Integer);
    destructor Destroy; override;
    procedure Put(const s: ShortString);
  end;

  TPair = record
    Counts: file of Integer;
    Words: array[1..2] of TextFile;
  end;

var
  Freed, Closed: Integer;

constructor ELog.Create(const s: ShortString);
begin
  Text := s;
end;

destructor ELog.Destroy;
begin
  Inc(Freed);
  inherited;
end;

constructor TWriter.Create(const name: ShortString; limit: Integer);
begin
  FileName := name;
  AssignFile(F, name);
  Rewrite(F);
  Opened := True;
  WriteLn(F, '# ', name);
  if limit < 1 then
    raise ELog.Create('no room in ' + name);
  if Copy(name, Length(name) - 3, 4) <> '.log' then
    raise ELog.Create('bad name ' + name);
end;

destructor TWriter.Destroy;
begin
  if Opened then
  begin
    CloseFile(F);
    Inc(Closed);
  end;
  inherited;
end;

procedure TWriter.Put(const s: ShortString);
begin
  WriteLn(F, s);
  Inc(Lines);
end;

procedure Show(const name: ShortString);
var
  t: TextFile;
  s: ShortString;
begin
  AssignFile(t, name);
  Reset(t);
  Write(name, ':');
  while not Eof(t) do
  begin
    ReadLn(t, s);
    Write(' [', s, ']');
  end;
  WriteLn;
  CloseFile(t);
end;

procedure Crowd;
var
  a: array[1..300] of Integer;
  k: Integer;
begin
  for k := 1 to 300 do
    a[k] := $D7B2 + k mod 2;
  if a[7] = 0 then
    WriteLn('never');
end;

{ Writes a named log and leaves it open: the end of the routine closes
  it, so that all lines are on disk. }
procedure Jot(const name: ShortString; n: Integer; fail: Boolean);
var
  t: TextFile;
  k: Integer;
begin
  AssignFile(t, name);
  Rewrite(t);
  for k := 1 to n do
  begin
    WriteLn(t, 'entry ', k);
    if fail and (k = 2) then
      raise ELog.Create('stopped ' + name);
  end;
end;

function Tally(n: Integer): Integer;
var
  p: TPair;
  k, v, s: Integer;
  w: ShortString;
begin
  Rewrite(p.Counts);
  Rewrite(p.Words[1]);
  Rewrite(p.Words[2]);
  for k := 1 to n do
  begin
    Write(p.Counts, k);
    WriteLn(p.Words[1 + k mod 2], 'w', k);
  end;
  Reset(p.Counts);
  s := 0;
  while not Eof(p.Counts) do
  begin
    Read(p.Counts, v);
    s := s + v;
  end;
  Reset(p.Words[2]);
  ReadLn(p.Words[2], w);
  Result := s * 10 + Length(w);
end;

procedure Attempt(const name: ShortString; limit: Integer);
var
  w: TWriter;
begin
  try
    w := TWriter.Create(name, limit);
    try
      w.Put('first');
      w.Put('second');
    finally
      w.Free;
    end;
    Show(name);
  except
    on e: ELog do
      WriteLn('refused: ', e.Text);
  end;
end;

var
  i, sum: Integer;

begin
  Attempt('alpha.log', 5);
  Attempt('beta.log', 0);
  Show('beta.log');
  Attempt('gamma.txt', 3);
  Show('gamma.txt');
  WriteLn('closed ', Closed, ', freed ', Freed);

  Crowd;
  Jot('jot.log', 3, False);
  Show('jot.log');
  Crowd;
  try
    Jot('jot2.log', 5, True);
  except
    on e: ELog do
      WriteLn('caught ', e.Text);
  end;
  Show('jot2.log');

  sum := 0;
  for i := 1 to 200 do
  begin
    Crowd;
    sum := sum + Tally(i mod 9 + 1);
  end;
  WriteLn('tally ', sum);

  for i := 1 to 300 do
    try
      TWriter.Create('loop.log', i mod 2).Free;
    except
      on ELog do ;
    end;
  Show('loop.log');
  WriteLn('closed ', Closed, ', freed ', Freed);
end.
