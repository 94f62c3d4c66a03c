{ Builds a linked list of 1,000,000 records and walks it 20 times; prints
  the sum of the values. }
program list;
type
  PNode = ^TNode;
  TNode = record
    value: LongInt;
    next: PNode;
  end;
var head, node: PNode;
  i, round: LongInt;
  sum: Int64;
begin
  head := nil;
  for i := 1 to 1000000 do
  begin
    New(node);
    node^.value := i mod 1000;
    node^.next := head;
    head := node;
  end;
  sum := 0;
  for round := 1 to 20 do
  begin
    node := head;
    while node <> nil do
    begin
      sum := sum + node^.value;
      node := node^.next;
    end;
  end;
  writeln(sum);
end.
