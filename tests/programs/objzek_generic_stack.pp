{$mode objzek}
{ A generic stack class specialised for integers and strings: checking
  balanced brackets and evaluating postfix expressions. }
program objzek_generic_stack;

type
  generic TStack<T> = class
  private
    FItems: array of T;
    FCount: integer;
  public
    procedure Push(const item: T);
    function Pop: T;
    function Peek: T;
    function IsEmpty: boolean;
    property Count: integer read FCount;
  end;

  TIntStack = specialize TStack<longint>;
  TCharStack = specialize TStack<char>;
  TStringStack = specialize TStack<string>;

procedure TStack.Push(const item: T);
begin
  if FCount = length(FItems) then
    setlength(FItems, FCount * 2 + 4);
  FItems[FCount] := item;
  inc(FCount);
end;

function TStack.Pop: T;
begin
  dec(FCount);
  Result := FItems[FCount];
end;

function TStack.Peek: T;
begin
  Result := FItems[FCount - 1];
end;

function TStack.IsEmpty: boolean;
begin
  Result := FCount = 0;
end;

function Balanced(const s: string): boolean;
var
  st: TCharStack;
  i: integer;
  c: char;
begin
  Result := true;
  st := TCharStack.Create;
  try
    for i := 1 to length(s) do
    begin
      c := s[i];
      case c of
        '(', '[', '{': st.Push(c);
        ')', ']', '}':
          begin
            if st.IsEmpty then
              exit(false);
            case st.Pop of
              '(': if c <> ')' then exit(false);
              '[': if c <> ']' then exit(false);
              '{': if c <> '}' then exit(false);
            end;
          end;
      end;
    end;
    Result := st.IsEmpty;
  finally
    st.Free;
  end;
end;

function EvalPostfix(const s: string): longint;
var
  st: TIntStack;
  i: integer;
  a, b: longint;
begin
  st := TIntStack.Create;
  try
    for i := 1 to length(s) do
      case s[i] of
        '0'..'9': st.Push(ord(s[i]) - ord('0'));
        '+', '-', '*':
          begin
            b := st.Pop;
            a := st.Pop;
            case s[i] of
              '+': st.Push(a + b);
              '-': st.Push(a - b);
              '*': st.Push(a * b);
            end;
          end;
      end;
    Result := st.Pop;
  finally
    st.Free;
  end;
end;

const
  Tests: array[1..5] of string = ('(a[b]{c})', '((]', '{[()()]}', '(()', '');
var
  i: integer;
  names: TStringStack;
begin
  for i := low(Tests) to high(Tests) do
    writeln('"', Tests[i], '" balanced: ', Balanced(Tests[i]));
  writeln('34+2*7- = ', EvalPostfix('34+2*7-'));
  writeln('92-3*45+* = ', EvalPostfix('92-3*45+*'));
  names := TStringStack.Create;
  names.Push('first');
  names.Push('second');
  names.Push('third');
  write('popped:');
  while not names.IsEmpty do
    write(' ', names.Pop);
  writeln;
  names.Free;
end.
