program l;
type TR = record a, c: LongInt end;
  PR = ^TR;
var r: TR; p: PR; i, s: LongInt; str: ShortString; arr: array[1..3] of LongInt;
function f: TR; begin f.a := 1; f.c := 2 end;
begin
  s := 0;
  for i := 1 to 9 do begin s := s + i end;
  for i in arr do s := s + i;
  case i of
    1..5: s := 1;
    9, 10: ;
  otherwise
    s := 4;
    s := 5
  end;
  case str of
    'a'..'c': s := 1;
    'x': s := 2;
  else
  end;
  with r do a := 1;
  p := @r;
  with p^ do c := 2;
  with f do s := a;
  with r do;
end.
