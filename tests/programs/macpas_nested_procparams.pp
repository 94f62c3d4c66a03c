{$mode macpas}
{ Nested routines passed as procedural parameters (the Mac dialect allows
  it): a generic tree walk whose visitor reaches the locals of the
  routine that started the walk. }
program macpas_nested_procparams;

type
  NodePtr = ^Node;
  Node = record
    key: integer;
    left, right: NodePtr;
  end;

var
  root: NodePtr;

procedure Insert(var t: NodePtr; k: integer);
begin
  if t = nil then
  begin
    new(t);
    t^.key := k;
    t^.left := nil;
    t^.right := nil;
  end
  else if k < t^.key then
    Insert(t^.left, k)
  else
    Insert(t^.right, k);
end;

procedure Walk(t: NodePtr; procedure Visit(k: integer; depth: integer); depth: integer);
begin
  if t <> nil then
  begin
    Walk(t^.left, Visit, depth + 1);
    Visit(t^.key, depth);
    Walk(t^.right, Visit, depth + 1);
  end;
end;

procedure Report;
var
  sum, count, deepest, evens: integer;

  procedure Tally(k: integer; depth: integer);
  begin
    sum := sum + k;
    count := count + 1;
    if depth > deepest then
      deepest := depth;
    if not odd(k) then
      evens := evens + 1;
  end;

  procedure Print(k: integer; depth: integer);
  begin
    write(k: 1, '@', depth: 1, ' ');
  end;

begin
  sum := 0;
  count := 0;
  deepest := 0;
  evens := 0;
  Walk(root, Tally, 0);
  Walk(root, Print, 0);
  writeln;
  writeln('nodes ', count: 1, ', sum ', sum: 1, ', deepest ', deepest: 1, ', even keys ', evens: 1);
end;

procedure FreeTree(var t: NodePtr);
begin
  if t <> nil then
  begin
    FreeTree(t^.left);
    FreeTree(t^.right);
    dispose(t);
    t := nil;
  end;
end;

var
  i: integer;

begin
  root := nil;
  for i := 1 to 12 do
    Insert(root, (i * 37) mod 50);
  Report;
  FreeTree(root);
  writeln('tree freed: ', root = nil);
end.
