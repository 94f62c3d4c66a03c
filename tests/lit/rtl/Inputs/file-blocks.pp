program blocks;
{$mode objzek}
type
  PHolder = ^THolder;
  THolder = record
    tag: LongInt;
    t: Text;
  end;
  TLog = class
    f: file of LongInt;
  end;

function fd_filestat_get(fd: LongWord; buf: Pointer): LongInt;
  external 'wasi_snapshot_preview1' name 'fd_filestat_get';

{ The size of the file as the host has it. }
function host_size(handle: LongInt): Int64;
var
  st: array[0..7] of QWord;
begin
  if fd_filestat_get(LongWord(handle), @st) <> 0 then
    host_size := -1
  else
    host_size := Int64(st[4]);
end;

var
  f, g, w, sf: file of LongInt;
  t, t2, u: Text;
  h: PHolder;
  log: TLog;
  i, v, n: LongInt;
  s, mode: string;
begin
  mode := ParamStr(1);
  Assign(f, 'nums.dat');
  Rewrite(f);
  for i := 1 to 10 do
    Write(f, i);
  WriteLn('held ', host_size(FileRec(f).Handle));
  Seek(f, 2);
  Read(f, v);
  WriteLn('sought ', v, ' at ', FilePos(f));
  Seek(f, 0);
  v := 100;
  Write(f, v);
  Seek(f, FileSize(f));
  v := 11;
  Write(f, v);
  WriteLn('size ', FileSize(f), ' at ', FilePos(f));
  Seek(f, 5);
  Truncate(f);
  WriteLn('truncated ', FileSize(f), ' ', Eof(f), ' out ', host_size(FileRec(f).Handle));
  { A second variable on the same file sees what the first one wrote. }
  v := 6;
  Write(f, v);
  Assign(g, 'nums.dat');
  Reset(g);
  Write('other ', FileSize(g), ':');
  while not Eof(g) do
  begin
    Read(g, v);
    Write(' ', v);
  end;
  WriteLn;
  v := 7;
  Write(f, v);
  Write('grown ', Eof(g));
  Read(g, v);
  WriteLn(' ', v);
  Close(g);
  Close(f);

  Assign(t, 'lines.txt');
  Rewrite(t);
  for i := 1 to 3 do
    WriteLn(t, 'line ', i);
  WriteLn('text held ', host_size(TextRec(t).Handle));
  Flush(t);
  WriteLn('text flushed ', host_size(TextRec(t).Handle));
  WriteLn(t, 'line 4');
  Assign(t2, 'lines.txt');
  Reset(t2);
  n := 0;
  while not Eof(t2) do
  begin
    ReadLn(t2, s);
    n := n + 1;
  end;
  WriteLn('read ', n, ' lines, last ', s);
  Close(t2);
  Close(t);
  Append(t);
  WriteLn(t, 'line 5');
  Close(t);
  Reset(t);
  n := 0;
  while not Eof(t) do
  begin
    ReadLn(t, s);
    n := n + 1;
  end;
  Close(t);
  WriteLn('appended ', n, ' lines, last ', s);

  { A file of the program's own, read back after a Seek. }
  Rewrite(sf);
  v := 1;
  Write(sf, v);
  v := 2;
  Write(sf, v);
  Seek(sf, 1);
  Read(sf, v);
  Write('scratch ', v);
  Seek(sf, 0);
  Read(sf, v);
  WriteLn(' ', v);

  { Files left open: in a disposed record, in a freed object, and in
    global variables. }
  New(h);
  Assign(h^.t, 'heap.txt');
  Rewrite(h^.t);
  WriteLn(h^.t, 'from a disposed record');
  Dispose(h);
  log := TLog.Create;
  Assign(log.f, 'class.dat');
  Rewrite(log.f);
  for i := 1 to 3 do
  begin
    v := i * 10;
    Write(log.f, v);
  end;
  log.Free;
  Assign(u, 'open.txt');
  Rewrite(u);
  WriteLn(u, 'never closed');
  Assign(w, 'open.dat');
  Rewrite(w);
  v := 42;
  Write(w, v);
  if mode = 'halt' then
    Halt(3);
  if mode = 'error' then
    RunError(201);
  WriteLn('end');
end.
