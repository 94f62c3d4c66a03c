{$mode objzek}{$H+}
{ Text helpers built on the containers of tbcoll: a bracket checker on a
  stack of characters and a tokenizer that feeds a stack of strings. }
unit tbtext;

interface

uses tbcoll;

type
  TCharStack = specialize TStack<char>;
  TStrStack = specialize TStack<string>;

function Balanced(const s: string): boolean;
function ReverseWords(const s: string): string;

implementation

function Balanced(const s: string): boolean;
var
  st: TCharStack;
  c: char;
begin
  st := TCharStack.Create;
  try
    Result := true;
    for c in s do
      case c of
        '(', '[', '{': st.Push(c);
        ')', ']', '}':
          begin
            if st.IsEmpty then
              Exit(false);
            case st.Pop of
              '(': Result := c = ')';
              '[': Result := c = ']';
              '{': Result := c = '}';
            end;
            if not Result then
              Exit;
          end;
      end;
    Result := st.IsEmpty;
  finally
    st.Free;
  end;
end;

function ReverseWords(const s: string): string;
var
  st: TStrStack;
  w: string;
  i: longint;
begin
  st := TStrStack.Create;
  w := '';
  for i := 1 to Length(s) + 1 do
    if (i > Length(s)) or (s[i] = ' ') then
    begin
      if w <> '' then
        st.Push(w);
      w := '';
    end
    else
      w := w + s[i];
  Result := '';
  while not st.IsEmpty do
  begin
    if Result <> '' then
      Result := Result + ' ';
    Result := Result + st.Pop;
  end;
  st.Free;
end;

initialization
  Log := Log + ',text-init';
finalization
  writeln('tbtext finalised');
end.
