{ A binary search tree of words: insertion with counts, in-order listing,
  height, lookup and freeing the nodes. }
program tree_bst;

type
  TWord = string[20];
  PTree = ^TTree;
  TTree = record
    key: TWord;
    count: longint;
    left, right: PTree;
  end;

const
  Words: array[1..14] of TWord = (
    'pear', 'apple', 'fig', 'plum', 'apple', 'kiwi', 'cherry',
    'fig', 'banana', 'apple', 'lime', 'date', 'plum', 'grape');

var
  root: PTree;
  i: longint;

procedure add(var t: PTree; const w: TWord);
begin
  if t = nil then
  begin
    New(t);
    t^.key := w;
    t^.count := 1;
    t^.left := nil;
    t^.right := nil;
  end
  else if w < t^.key then
    add(t^.left, w)
  else if w > t^.key then
    add(t^.right, w)
  else
    inc(t^.count);
end;

procedure list(t: PTree);
begin
  if t <> nil then
  begin
    list(t^.left);
    writeln(t^.key: 8, t^.count: 3);
    list(t^.right);
  end;
end;

function height(t: PTree): longint;
var
  l, r: longint;
begin
  if t = nil then
    height := 0
  else
  begin
    l := height(t^.left);
    r := height(t^.right);
    if l > r then
      height := l + 1
    else
      height := r + 1;
  end;
end;

function find(t: PTree; const w: TWord): PTree;
begin
  while (t <> nil) and (t^.key <> w) do
    if w < t^.key then
      t := t^.left
    else
      t := t^.right;
  find := t;
end;

function node_count(t: PTree): longint;
begin
  if t = nil then
    node_count := 0
  else
    node_count := 1 + node_count(t^.left) + node_count(t^.right);
end;

procedure free_tree(var t: PTree);
begin
  if t <> nil then
  begin
    free_tree(t^.left);
    free_tree(t^.right);
    Dispose(t);
    t := nil;
  end;
end;

begin
  root := nil;
  for i := low(Words) to high(Words) do
    add(root, Words[i]);
  list(root);
  writeln('distinct words: ', node_count(root));
  writeln('height: ', height(root));
  if find(root, 'apple') <> nil then
    writeln('apple seen ', find(root, 'apple')^.count, ' times');
  writeln('mango found: ', find(root, 'mango') <> nil);
  free_tree(root);
  writeln('freed: ', root = nil);
end.
