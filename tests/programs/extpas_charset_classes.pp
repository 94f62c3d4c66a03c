{$mode extendedpascal}
{ Character classes as sets of char in Extended Pascal: sentences are
  scanned into sets, union, difference, intersection and symmetric
  difference tell which letters are used, shared or missing, and set
  comparisons test inclusion; a pangram uses every letter. }
program extpas_charset_classes(output);

const
  sentlen = 44;

type
  charset = set of char;
  sentence = packed array[1..sentlen] of char;

var
  lower, upper, digits, vowels, letters, punctuation: charset;
  s1, s2, s3: sentence;
  u1, u2, u3, folded: charset;

procedure show(cs: charset);
var
  c: char;
  n: integer;
begin
  n := 0;
  write('[');
  for c := ' ' to '~' do
    if c in cs then
    begin
      write(c);
      n := n + 1
    end;
  writeln('] ', n: 1)
end;

procedure answer(b: boolean);
begin
  if b then
    writeln('yes')
  else
    writeln('no')
end;

function scan(var t: sentence): charset;
var
  i: integer;
  r: charset;
begin
  r := [];
  for i := 1 to sentlen do
    r := r + [t[i]];
  scan := r
end;

{ the letters of a set in lower case }
function fold(cs: charset): charset;
var
  c: char;
  r: charset;
begin
  r := cs * lower;
  for c := 'A' to 'Z' do
    if c in cs then
      r := r + [chr(ord(c) - ord('A') + ord('a'))];
  fold := r
end;

procedure report(var t: sentence; used: charset);
begin
  writeln(t);
  write('  letters    ');
  show(fold(used));
  write('  missing    ');
  show(lower - fold(used));
  write('  others     ');
  show(used - letters);
  write('  pangram    ');
  answer(lower <= fold(used))
end;

begin
  lower := ['a'..'z'];
  upper := ['A'..'Z'];
  digits := ['0'..'9'];
  letters := lower + upper;
  vowels := ['a', 'e', 'i', 'o', 'u'];
  punctuation := ['!', ',', '.', ':', ';', '?', '(', ')', '-'];
  s1 := 'Pack my box with five dozen liquor jugs, 42!';
  s2 := 'The quick brown fox jumps over the lazy dog.';
  s3 := 'Set bits: 256 per char set, in 32 bytes (ok)';
  u1 := scan(s1);
  u2 := scan(s2);
  u3 := scan(s3);
  report(s1, u1);
  report(s2, u2);
  report(s3, u3);

  write('common letters of all three ');
  show(fold(u1) * fold(u2) * fold(u3));
  write('in the first or the third, not both ');
  show(fold(u1) >< fold(u3));
  write('the same by differences ');
  show((fold(u1) - fold(u3)) + (fold(u3) - fold(u1)));
  write('consonants of the third ');
  show(fold(u3) - vowels);
  write('digits and punctuation of the third ');
  show(u3 * (digits + punctuation));

  write('vowels within the letters: ');
  answer(vowels <= lower);
  write('letters contain the vowels: ');
  answer(letters >= vowels);
  write('vowels and digits disjoint: ');
  answer(vowels * digits = []);
  write('the first two use the same letters: ');
  answer(fold(u1) = fold(u2));
  write('the third differs from the first: ');
  answer(fold(u3) <> fold(u1));
  write('empty set within the digits: ');
  answer([] <= digits);
  write('x a consonant: ');
  answer('x' in lower - vowels);
  write('upper and lower case letters apart: ');
  answer(upper * lower = [])
end.
