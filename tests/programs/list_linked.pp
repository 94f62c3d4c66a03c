{ A sorted singly linked list of integers built with New and freed with
  Dispose: insertion in order, removal, reversal and a sum. }
program list_linked;

type
  PNode = ^TNode;
  TNode = record
    value: longint;
    next: PNode;
  end;

var
  head: PNode;

procedure insert_sorted(var list: PNode; v: longint);
var
  n, cur: PNode;
begin
  New(n);
  n^.value := v;
  if (list = nil) or (list^.value >= v) then
  begin
    n^.next := list;
    list := n;
  end
  else
  begin
    cur := list;
    while (cur^.next <> nil) and (cur^.next^.value < v) do
      cur := cur^.next;
    n^.next := cur^.next;
    cur^.next := n;
  end;
end;

function remove(var list: PNode; v: longint): boolean;
var
  cur, prev: PNode;
begin
  remove := false;
  prev := nil;
  cur := list;
  while (cur <> nil) and (cur^.value <> v) do
  begin
    prev := cur;
    cur := cur^.next;
  end;
  if cur = nil then
    exit;
  if prev = nil then
    list := cur^.next
  else
    prev^.next := cur^.next;
  Dispose(cur);
  remove := true;
end;

procedure reverse(var list: PNode);
var
  prev, cur, next: PNode;
begin
  prev := nil;
  cur := list;
  while cur <> nil do
  begin
    next := cur^.next;
    cur^.next := prev;
    prev := cur;
    cur := next;
  end;
  list := prev;
end;

procedure print(list: PNode);
begin
  while list <> nil do
  begin
    write(list^.value);
    if list^.next <> nil then
      write(' -> ');
    list := list^.next;
  end;
  writeln;
end;

function sum(list: PNode): longint;
begin
  if list = nil then
    sum := 0
  else
    sum := list^.value + sum(list^.next);
end;

procedure free_all(var list: PNode);
var
  n: PNode;
begin
  while list <> nil do
  begin
    n := list;
    list := list^.next;
    Dispose(n);
  end;
end;

begin
  head := nil;
  insert_sorted(head, 42);
  insert_sorted(head, 7);
  insert_sorted(head, 19);
  insert_sorted(head, 3);
  insert_sorted(head, 25);
  print(head);
  writeln('sum = ', sum(head));
  writeln('remove 19: ', remove(head, 19));
  writeln('remove 100: ', remove(head, 100));
  print(head);
  reverse(head);
  print(head);
  free_all(head);
  writeln('empty: ', head = nil);
end.
