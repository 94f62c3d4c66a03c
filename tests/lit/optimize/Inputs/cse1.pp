program cse1;
type TRec = record a, b: LongInt; end;
var
  arr: array[1..10] of LongInt;
  r: TRec;
procedure run;
var
  i, x: LongInt;
  p: ^LongInt;
  q: ^TRec;
  ok: Boolean;
begin
  for i := 1 to 10 do arr[i] := i * 3;
  i := 4;
  x := arr[i] * arr[i] + arr[i];
  WriteLn(x);
  p := @arr[2];
  x := (p^ + 1) * (p^ + 1);
  WriteLn(x);
  q := nil;
  ok := (q <> nil) and (q^.a + q^.b = q^.a + q^.b);
  WriteLn(ok);
  q := @r;
  r.a := 5; r.b := 6;
  ok := (q <> nil) and (q^.a + q^.b = q^.a + q^.b);
  WriteLn(ok);
end;
begin
  run;
end.
