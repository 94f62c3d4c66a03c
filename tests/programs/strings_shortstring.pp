{ Text utilities on short strings: palindromes, word counts, reversing
  words, title case and replacing text. }
program strings_shortstring;

const
  Lines: array[1..4] of string[60] = (
    'A man a plan a canal Panama',
    'hello world from pascal',
    'Was it a car or a cat I saw',
    'no lemon no melon');

var
  i: integer;
  s: string;

function only_letters_lower(const s: string): string;
var
  i: integer;
  r: string;
begin
  r := '';
  for i := 1 to length(s) do
    if upcase(s[i]) in ['A'..'Z'] then
      if s[i] in ['A'..'Z'] then
        r := r + chr(ord(s[i]) + 32)
      else
        r := r + s[i];
  only_letters_lower := r;
end;

function is_palindrome(const s: string): boolean;
var
  t: string;
  i, n: integer;
begin
  t := only_letters_lower(s);
  n := length(t);
  is_palindrome := true;
  for i := 1 to n div 2 do
    if t[i] <> t[n - i + 1] then
    begin
      is_palindrome := false;
      exit;
    end;
end;

function word_count(const s: string): integer;
var
  i, n: integer;
  inWord: boolean;
begin
  n := 0;
  inWord := false;
  for i := 1 to length(s) do
    if s[i] = ' ' then
      inWord := false
    else if not inWord then
    begin
      inWord := true;
      inc(n);
    end;
  word_count := n;
end;

function title_case(s: string): string;
var
  i: integer;
begin
  for i := 1 to length(s) do
    if (i = 1) or (s[i - 1] = ' ') then
      s[i] := upcase(s[i]);
  title_case := s;
end;

function reverse_words(const s: string): string;
var
  rest, r: string;
  p: integer;
begin
  rest := s;
  r := '';
  repeat
    p := pos(' ', rest);
    if p = 0 then
    begin
      r := rest + r;
      rest := '';
    end
    else
    begin
      r := ' ' + copy(rest, 1, p - 1) + r;
      delete(rest, 1, p);
    end;
  until rest = '';
  reverse_words := r;
end;

function replace_all(s: string; const what, by: string): string;
var
  p: integer;
  r: string;
begin
  r := '';
  p := pos(what, s);
  while p > 0 do
  begin
    r := r + copy(s, 1, p - 1) + by;
    delete(s, 1, p + length(what) - 1);
    p := pos(what, s);
  end;
  replace_all := r + s;
end;

begin
  for i := 1 to 4 do
    writeln('"', Lines[i], '" palindrome=', is_palindrome(Lines[i]),
      ' words=', word_count(Lines[i]));
  writeln(title_case(Lines[2]));
  writeln(reverse_words(Lines[2]));
  s := replace_all(Lines[4], 'no', 'yes');
  writeln(s, ' (', length(s), ')');
  s := 'abc';
  insert('XY', s, 2);
  writeln(s);
  s[0] := chr(3);
  writeln(s, ' ', length(s), ' ', ord(s[0]));
  str(12345: 8, s);
  writeln('[', s, ']');
end.
