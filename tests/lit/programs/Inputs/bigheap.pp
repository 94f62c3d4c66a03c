program bigheap;
type
  TNode = class
    l, r: TNode;
    constructor Make(d: LongInt);
    destructor Destroy; override;
    function Check: LongInt;
  end;
constructor TNode.Make(d: LongInt);
begin
  if d > 0 then
  begin
    l := TNode.Make(d - 1);
    r := TNode.Make(d - 1);
  end;
end;
destructor TNode.Destroy;
begin
  l.Free;
  r.Free;
  inherited Destroy;
end;
function TNode.Check: LongInt;
begin
  if l = nil then Check := 1 else Check := 1 + l.Check + r.Check;
end;
var
  long: TNode;
  d, i, sum: LongInt;
  t: TNode;
begin
  long := TNode.Make(18);
  for d := 4 to 18 do
    if not odd(d) then
    begin
      sum := 0;
      for i := 1 to 1 shl (18 - d) do
      begin
        t := TNode.Make(d);
        sum := sum + t.Check;
        t.Free;
      end;
      WriteLn(d, ' ', sum);
    end;
  WriteLn('long ', long.Check);
  long.Free;
end.
