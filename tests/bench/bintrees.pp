{ Binary trees: a stretch tree of depth 17, a long-lived tree of depth 16,
  and for each even depth from 4 to 16 as many trees as make 2^20 nodes
  in all, each built with New, checked (its node count) and given back
  with Dispose; prints the counts. }
program bintrees;
type
  PNode = ^TNode;
  TNode = record
    left, right: PNode;
  end;

const
  MinDepth = 4;
  MaxDepth = 16;

function Make(depth: LongInt): PNode;
var
  n: PNode;
begin
  New(n);
  if depth > 0 then
  begin
    n^.left := Make(depth - 1);
    n^.right := Make(depth - 1);
  end
  else
  begin
    n^.left := nil;
    n^.right := nil;
  end;
  Make := n;
end;

function Check(n: PNode): LongInt;
begin
  if n^.left = nil then
    Check := 1
  else
    Check := 1 + Check(n^.left) + Check(n^.right);
end;

procedure Drop(n: PNode);
begin
  if n^.left <> nil then
  begin
    Drop(n^.left);
    Drop(n^.right);
  end;
  Dispose(n);
end;

var
  longlived, t: PNode;
  depth, iterations, i: LongInt;
  sum: LongInt;
begin
  t := Make(MaxDepth + 1);
  writeln('stretch tree of depth ', MaxDepth + 1, ' check: ', Check(t));
  Drop(t);
  longlived := Make(MaxDepth);
  depth := MinDepth;
  while depth <= MaxDepth do
  begin
    iterations := 1 shl (MaxDepth - depth + MinDepth);
    sum := 0;
    for i := 1 to iterations do
    begin
      t := Make(depth);
      sum := sum + Check(t);
      Drop(t);
    end;
    writeln(iterations, ' trees of depth ', depth, ' check: ', sum);
    depth := depth + 2;
  end;
  writeln('long lived tree of depth ', MaxDepth, ' check: ', Check(longlived));
  Drop(longlived);
end.
