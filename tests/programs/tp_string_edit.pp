{$mode tp}
{ Editing short strings with the classic routines: Pos, Copy, Delete and
  Insert to replace, split and reorder words, Val with its error position,
  Str with field widths, a string[10] that truncates, the length byte set
  by hand after FillChar, and a Caesar shift with UpCase and Chr. }
program tp_string_edit;

var
  S: string;
  S10: string[10];
  Code, N, I: Integer;
  R: Real;

function ReplaceAll(S: string; const Old, NewText: string): string;
var
  P: Integer;
  Res: string;
begin
  Res := '';
  P := Pos(Old, S);
  while P > 0 do
  begin
    Res := Res + Copy(S, 1, P - 1) + NewText;
    Delete(S, 1, P + Length(Old) - 1);
    P := Pos(Old, S);
  end;
  ReplaceAll := Res + S;
end;

function Capitalize(S: string): string;
var
  I: Integer;
  Start: Boolean;
begin
  Start := True;
  for I := 1 to Length(S) do
    if S[I] = ' ' then
      Start := True
    else
    begin
      if Start then
        S[I] := UpCase(S[I]);
      Start := False;
    end;
  Capitalize := S;
end;

function ReverseWords(S: string): string;
var
  P: Integer;
  Res: string;
begin
  Res := '';
  repeat
    P := Pos(' ', S);
    if P = 0 then
    begin
      if Res = '' then
        Res := S
      else
        Res := S + ' ' + Res;
    end
    else
    begin
      if Res = '' then
        Res := Copy(S, 1, P - 1)
      else
        Res := Copy(S, 1, P - 1) + ' ' + Res;
      Delete(S, 1, P);
    end;
  until P = 0;
  ReverseWords := Res;
end;

function Center(const S: string; Width: Integer): string;
var
  Res: string;
  Left: Integer;
begin
  Left := (Width - Length(S)) div 2;
  Res := S;
  while Length(Res) < Left + Length(S) do
    Insert(' ', Res, 1);
  while Length(Res) < Width do
    Res := Res + ' ';
  Center := Res;
end;

function Shift(S: string; K: Integer): string;
var
  I: Integer;
  C: Char;
begin
  for I := 1 to Length(S) do
  begin
    C := UpCase(S[I]);
    if C in ['A'..'Z'] then
      if S[I] = C then
        S[I] := Chr((Ord(C) - Ord('A') + K) mod 26 + Ord('A'))
      else
        S[I] := Chr((Ord(C) - Ord('A') + K) mod 26 + Ord('a'));
  end;
  Shift := S;
end;

procedure ShowFields(Line: string);
var
  P, N: Integer;
  Field: string;
begin
  N := 0;
  repeat
    P := Pos(';', Line);
    if P = 0 then
    begin
      Field := Line;
      Line := '';
    end
    else
    begin
      Field := Copy(Line, 1, P - 1);
      Delete(Line, 1, P);
    end;
    Inc(N);
    WriteLn('  field ', N, ': "', Field, '"');
  until P = 0;
end;

procedure TryInt(const T: string);
begin
  Val(T, N, Code);
  if Code = 0 then
    WriteLn('int ''', T, ''' = ', N)
  else
    WriteLn('int ''', T, ''' fails at ', Code);
end;

procedure TryReal(const T: string);
begin
  Val(T, R, Code);
  if Code = 0 then
    WriteLn('real ''', T, ''' = ', R:0:2)
  else
    WriteLn('real ''', T, ''' fails at ', Code);
end;

begin
  WriteLn(ReplaceAll('the cat sat on the mat', 'at', 'og'));
  WriteLn(ReplaceAll('aaa', 'a', 'aa'));
  WriteLn(ReplaceAll('banana', 'ana', '-'));
  WriteLn(Capitalize('hello wide  world'));
  WriteLn(ReverseWords('one two three four'));
  WriteLn('[', Center('title', 15), ']');
  WriteLn(Shift('Hello, World', 3), ' / ', Shift(Shift('Hello, World', 3), 23));
  WriteLn(Concat('Turbo', ' ', 'strings', '!'));

  WriteLn('fields:');
  ShowFields('Smith;John;;Oslo');

  TryInt('123');
  TryInt('-17');
  TryInt('+8');
  TryInt('12a');
  TryInt('3.5');
  TryReal('3.25');
  TryReal('1e3');
  TryReal('-0.5');
  TryReal('2.5x');

  Str(42:5, S);
  Write('[', S, '] ');
  Str(-7, S);
  Write('[', S, '] ');
  Str(3.14159:8:3, S);
  Write('[', S, '] ');
  Str(2.5:0:1, S);
  WriteLn('[', S, ']');

  S10 := 'abcdefghijkl';
  WriteLn(S10, ' ', Length(S10));
  S10 := 'abcdefgh';
  Insert('XYZ', S10, 3);
  WriteLn(S10, ' ', Length(S10));

  FillChar(S[1], 12, '=');
  S[0] := Chr(12);
  WriteLn(S, ' ', Length(S));

  S := 'end';
  Insert('!', S, 100);
  Delete(S, 10, 2);
  WriteLn(S, ' ', Copy('programming', 4, 100), ' [', Copy('abc', 5, 2), ']');

  N := 0;
  S := 'mississippi';
  for I := 1 to Length(S) do
    if S[I] = 's' then
      Inc(N);
  WriteLn('s occurs ', N, ' times, ss first at ', Pos('ss', S), ', xyz at ', Pos('xyz', S));
end.
