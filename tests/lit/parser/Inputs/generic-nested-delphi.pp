{$mode delphi}
program nesteddelphi;
type
  TQueue<T> = class
  type
    PNode = ^TNode;
    TNode = record
      value: T;
      next: PNode;
    end;
  private
    head: PNode;
  public
    procedure Push(v: T);
    function Pop: T;
  end;

  TBox<T> = record
  type
    TInner = record item: T; count: Integer; end;
    PInner = ^TInner;
  var
    inner: TInner;
    link: PInner;
  end;

procedure TQueue<T>.Push(v: T);
var
  n: PNode;
begin
  New(n);
  n^.value := v;
  n^.next := head;
  head := n;
end;

function TQueue<T>.Pop: T;
var
  n: TQueue<T>.PNode;
begin
  n := head;
  Result := n^.value;
  head := n^.next;
  Dispose(n);
end;

type
  TIntQueue = TQueue<Integer>;
var
  q: TIntQueue;
  r: TQueue<Double>.TNode;
  same: TIntQueue.TNode;
  again: TQueue<Integer>.TNode;
  link: TIntQueue.PNode;
  box: TBox<string>;
begin
  q := TIntQueue.Create;
  q.Push(1);
  q.Pop;
  r.value := 1.5;
  r.next := nil;
  { The same specialisation reached by both names: one nested type. }
  again.value := 2;
  same := again;
  link := again.next;
  link := @same;
  box.inner.item := 'x';
  box.link := @box.inner;
end.
