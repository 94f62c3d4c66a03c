{$mode objzek}
{$modeswitch advancedrecords}
unit gqueue;
interface
type
  generic TQueue<T> = class
  type
    PNode = ^TNode;
    TNode = record
      value: T;
      next: PNode;
    end;
  private
    head, tail: PNode;
  public
    procedure Push(const v: T);
    function Pop: T;
    function Empty: Boolean;
  end;
  generic TPair<K, V> = record
  type
    TEntry = record key: K; value: V; end;
    PEntry = ^TEntry;
  var
    items: array[0..3] of TEntry;
    last: PEntry;
  end;
implementation
procedure TQueue.Push(const v: T);
var
  n: PNode;
begin
  New(n);
  n^.value := v;
  n^.next := nil;
  if tail = nil then head := n else tail^.next := n;
  tail := n;
end;
function TQueue.Pop: T;
var
  n: PNode;
begin
  n := head;
  Result := n^.value;
  head := n^.next;
  if head = nil then tail := nil;
  Dispose(n);
end;
function TQueue.Empty: Boolean;
begin
  Result := head = nil;
end;
end.
