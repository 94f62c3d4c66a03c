{ Primes below 256 with a sieve held in a set of byte, and letter classes
  of a sentence with sets of char. }
program sets_sieve;

type
  TByteSet = set of byte;
  TCharSet = set of char;

const
  Vowels: TCharSet = ['a', 'e', 'i', 'o', 'u'];
  Sentence = 'the quick brown fox jumps over the lazy dog again';

var
  primes: TByteSet;
  letters, seen, missing: TCharSet;
  i, j, count: integer;
  c: char;
  vowelCount, consonantCount: integer;

procedure sieve(var s: TByteSet);
var
  i, j: integer;
begin
  s := [2..255];
  for i := 2 to 15 do
    if i in s then
    begin
      j := i * i;
      while j <= 255 do
      begin
        s := s - [j];
        j := j + i;
      end;
    end;
end;

begin
  sieve(primes);
  count := 0;
  for i := 0 to 255 do
    if i in primes then
    begin
      inc(count);
      if count <= 15 then
        write(i, ' ');
    end;
  writeln;
  writeln('primes below 256: ', count);

  { twin primes }
  j := 0;
  for i := 3 to 253 do
    if (i in primes) and (i + 2 in primes) then
      inc(j);
  writeln('twin pairs: ', j);

  letters := ['a'..'z'];
  seen := [];
  vowelCount := 0;
  consonantCount := 0;
  for i := 1 to length(Sentence) do
  begin
    c := Sentence[i];
    if c in letters then
    begin
      seen := seen + [c];
      if c in Vowels then
        inc(vowelCount)
      else
        inc(consonantCount);
    end;
  end;
  writeln('vowels ', vowelCount, ', consonants ', consonantCount);
  missing := letters - seen;
  write('missing letters: ');
  for c := 'a' to 'z' do
    if c in missing then
      write(c);
  writeln;
  writeln('pangram: ', missing = []);
  writeln('vowels all used: ', Vowels <= seen);
  writeln('common with "xyz": ', (seen * ['x', 'y', 'z']) <> []);
end.
