program uninit_params;
{$mode objzek}

procedure set_var(var x: LongInt);
begin
  x := 1
end;

procedure set_out(out x: LongInt);
begin
  x := 2
end;

procedure pass_to_var;
var
  a: LongInt;
begin
  set_var(a);
  WriteLn(a)
end;

procedure pass_to_out;
var
  c: LongInt;
begin
  set_out(c);
  WriteLn(c)
end;

function half_set(b: Boolean): LongInt;
begin
  if b then
    half_set := 1
end;

function always_set(b: Boolean): LongInt;
begin
  if b then
    always_set := 1
  else
    always_set := 0
end;

function early_exit(b: Boolean): LongInt;
begin
  if b then
    exit;
  early_exit := 3
end;

begin
  pass_to_var;
  pass_to_out;
  WriteLn(half_set(True), always_set(False), early_exit(False))
end.
