program fields;
type
  TRec = record
    x, y, z: LongInt;
  end;

procedure cached;
var
  r: TRec;
  i: LongInt;
begin
  r.x := 3;
  r.y := 0;
  r.z := 5;
  i := 0;
  while i < 10 do
  begin
    r.y := r.y + r.x * i;
    Inc(i);
  end;
  WriteLn(r.x, ' ', r.y, ' ', r.z);
end;

procedure whole;
var
  r, s: TRec;
  i: LongInt;
begin
  r.x := 1;
  r.y := 2;
  r.z := 3;
  i := 0;
  while i < 3 do
  begin
    r.x := r.x + r.y;
    s := r;
    Inc(i);
  end;
  WriteLn(s.x, ' ', r.x);
end;

begin
  cached;
  whole;
end.
