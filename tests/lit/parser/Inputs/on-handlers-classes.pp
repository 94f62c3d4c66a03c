{$mode objzek}
program onclass;
type
  EBase = class
    code: LongInt;
  end;
  EDerived = class(EBase) end;
var c: LongInt; e: EBase;
begin
  try
    raise e;
  except
    on X: EDerived do c := X.code;
    on EBase do c := 2;
  else
    c := 3;
  end;
end.
