{ Null-terminated strings handled through PChar: length, copy, compare,
  tokenising in place and conversion to short strings. }
program pchar_cstrings;

var
  buffer: array[0..79] of char;
  copyBuf: array[0..79] of char;
  p, tok: PChar;
  s: string;
  n: integer;

function c_length(p: PChar): integer;
var
  n: integer;
begin
  n := 0;
  while p[n] <> #0 do
    inc(n);
  c_length := n;
end;

procedure c_copy(dst, src: PChar);
begin
  while src^ <> #0 do
  begin
    dst^ := src^;
    inc(dst);
    inc(src);
  end;
  dst^ := #0;
end;

function c_compare(a, b: PChar): integer;
begin
  while (a^ <> #0) and (a^ = b^) do
  begin
    inc(a);
    inc(b);
  end;
  c_compare := ord(a^) - ord(b^);
end;

procedure set_text(dst: PChar; const s: string);
var
  i: integer;
begin
  for i := 1 to length(s) do
    dst[i - 1] := s[i];
  dst[length(s)] := #0;
end;

function next_token(var p: PChar): PChar;
begin
  while p^ = ',' do
    inc(p);
  if p^ = #0 then
  begin
    next_token := nil;
    exit;
  end;
  next_token := p;
  while (p^ <> #0) and (p^ <> ',') do
    inc(p);
  if p^ = ',' then
  begin
    p^ := #0;
    inc(p);
  end;
end;

procedure upper_in_place(p: PChar);
begin
  while p^ <> #0 do
  begin
    p^ := upcase(p^);
    inc(p);
  end;
end;

begin
  set_text(@buffer[0], 'red,green,,blue,yellow');
  writeln('length: ', c_length(@buffer[0]));
  c_copy(@copyBuf[0], @buffer[0]);
  writeln('copy equal: ', c_compare(@buffer[0], @copyBuf[0]) = 0);
  s := copyBuf;
  writeln('as string: ', s);
  p := @buffer[0];
  n := 0;
  tok := next_token(p);
  while tok <> nil do
  begin
    inc(n);
    upper_in_place(tok);
    s := tok;
    writeln(n, ': ', s, ' (', c_length(tok), ')');
    tok := next_token(p);
  end;
  writeln('compare "abc" "abd": ', c_compare('abc', 'abd') < 0);
  p := 'literal';
  writeln(p, ' ', c_length(p));
end.
