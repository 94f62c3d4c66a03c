{ Binary trees as in bintrees, each node an instance of a class made by its
  constructor and freed by its destructor, which frees the children. }
{$mode objzek}
program bintreesobj;
type
  TNode = class
    left, right: TNode;
    constructor Create(depth: LongInt);
    destructor Destroy; override;
    function Check: LongInt;
  end;

const
  MinDepth = 4;
  MaxDepth = 16;

constructor TNode.Create(depth: LongInt);
begin
  if depth > 0 then
  begin
    left := TNode.Create(depth - 1);
    right := TNode.Create(depth - 1);
  end;
end;

destructor TNode.Destroy;
begin
  if left <> nil then
  begin
    left.Free;
    right.Free;
  end;
  inherited Destroy;
end;

function TNode.Check: LongInt;
begin
  if left = nil then
    Result := 1
  else
    Result := 1 + left.Check + right.Check;
end;

var
  longlived, t: TNode;
  depth, iterations, i: LongInt;
  sum: LongInt;
begin
  t := TNode.Create(MaxDepth + 1);
  writeln('stretch tree of depth ', MaxDepth + 1, ' check: ', t.Check);
  t.Free;
  longlived := TNode.Create(MaxDepth);
  depth := MinDepth;
  while depth <= MaxDepth do
  begin
    iterations := 1 shl (MaxDepth - depth + MinDepth);
    sum := 0;
    for i := 1 to iterations do
    begin
      t := TNode.Create(depth);
      sum := sum + t.Check;
      t.Free;
    end;
    writeln(iterations, ' trees of depth ', depth, ' check: ', sum);
    depth := depth + 2;
  end;
  writeln('long lived tree of depth ', MaxDepth, ' check: ', longlived.Check);
  longlived.Free;
end.
