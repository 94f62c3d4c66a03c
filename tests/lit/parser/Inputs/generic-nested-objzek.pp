{$mode objzek}
program nestedobjzek;
type
  { The smallest form: a nested pointer and the record it points to. }
  generic TBare<T> = class
    type PNode = ^TNode; TNode = record value: T; next: PNode; end;
  end;
  TBareInt = specialize TBare<LongInt>;

  { Methods use the nested types; a nested class is declared forward. }
  generic TStack<T> = class
  type
    PNode = ^TNode;
    TNode = record
      value: T;
      next: PNode;
      case tagged: Boolean of
        True: (tag: LongInt);
        False: (flags: Word);
    end;
    TCursor = class;
    TCursor = class
      at: PNode;
      function Current: T;
    end;
    TSlots = array[0..3] of T;
  private
    top: PNode;
  public
    slots: TSlots;
    procedure Push(const v: T);
    function Pop: T;
  end;

function TStack.TCursor.Current: T;
begin
  Result := at^.value;
end;

procedure TStack.Push(const v: T);
type
  TLink = record node: PNode; depth: LongInt; end;
var
  n: PNode;
  link: TLink;
begin
  New(n);
  n^.value := v;
  n^.next := top;
  link.node := n;
  link.depth := 1;
  top := link.node;
end;

function TStack.Pop: T;
var
  n: PNode;

  { Types local to routines nested in a method. }
  procedure Count;
  type
    TTally = record hits: LongInt; end;
    procedure Add(x: LongInt);
    type TStep = (one, two);
    var step: TStep;
    begin
      step := one;
    end;
    procedure Add(const s: AnsiString);
    type TText = record text: AnsiString; end;
    var t: TText;
    begin
      t.text := s;
    end;
  var
    tally: TTally;
  begin
    tally.hits := 1;
    Add(tally.hits);
    Add('x');
  end;

begin
  Count;
  n := top;
  Result := n^.value;
  top := n^.next;
  Dispose(n);
end;

type
  TIntStack = specialize TStack<LongInt>;
  TStrStack = specialize TStack<AnsiString>;
var
  a: TIntStack;
  b: TStrStack;
  c: TStrStack.TCursor;
  node: TIntStack.TNode;
begin
  a := TIntStack.Create;
  a.Push(1);
  a.slots[0] := a.Pop;
  node.value := 2;
  node.next := nil;
  b := TStrStack.Create;
  b.Push('x');
  c := TStrStack.TCursor.Create;
  if c.Current = b.Pop then
    b.Free;
end.
