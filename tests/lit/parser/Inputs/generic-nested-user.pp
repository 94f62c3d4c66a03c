{$mode objzek}
program user;
uses gqueue;
type
  TIntQueue = specialize TQueue<LongInt>;
  TNamed = specialize TPair<ShortString, Double>;
var
  q: TIntQueue;
  n: TIntQueue.TNode;
  pr: TNamed;
begin
  q := TIntQueue.Create;
  q.Push(3);
  if not q.Empty then n.value := q.Pop;
  pr.items[0].key := 'pi';
  pr.items[0].value := 3.14;
  pr.last := @pr.items[0];
  q.Free;
end.
