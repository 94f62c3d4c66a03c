program uninit_locals;
{$mode objzek}

procedure never_set;
var
  i: LongInt;
begin
  WriteLn(i)
end;

procedure read_in_loop;
var
  j, k: LongInt;
begin
  for k := 1 to 3 do
    WriteLn(j)
end;

procedure managed_local;
var
  s: AnsiString;
begin
  WriteLn(s)
end;

procedure set_on_every_path(b: Boolean);
var
  v: LongInt;
begin
  if b then
    v := 1
  else
    v := 2;
  WriteLn(v)
end;

procedure set_on_one_path(b: Boolean);
var
  w: LongInt;
begin
  if b then
    w := 1;
  WriteLn(w)
end;

begin
  never_set;
  read_in_loop;
  managed_local;
  set_on_every_path(True);
  set_on_one_path(True)
end.
