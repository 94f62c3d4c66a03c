{$mode macpas}
{ Text tools in the Mac dialect: a tokenizer whose nested routines update
  the caller's counters through var parameters and take their character
  classes as sets of char, a word wrapper whose nested routines share the
  line being built, the letters a text leaves out, and a rolling checksum
  made with the bit routines.  Loops leave early and skip with cycle. }
program macpas_text_tokens;

const
  Width = 28;

type
  CharSet = set of char;
  TokenKind = (tkWord, tkNumber, tkPunct, tkSpace);

var
  counts: array[TokenKind] of integer;
  kindNames: array[TokenKind] of string[6];
  k: TokenKind;
  words, total, i: integer;
  used, missing: CharSet;
  c: char;
  line: string;
  checksum: longint;

procedure Scan(s: string; var wordCount, numberSum: integer);
  const
    Digits = ['0'..'9'];
  var
    i, start: integer;
    token: string;
    letters: CharSet;

  procedure Take(kind: TokenKind; var pos: integer; allowed: CharSet);
  begin
    start := pos;
    while (pos <= length(s)) & (s[pos] in allowed) do
      pos := pos + 1;
    token := copy(s, start, pos - start);
    counts[kind] := counts[kind] + 1;
  end;

  procedure AddNumber(var sum: integer);
  var
    value, n: integer;
  begin
    value := 0;
    for n := 1 to length(token) do
      value := value * 10 + ord(token[n]) - ord('0');
    sum := sum + value;
  end;

begin
  letters := ['a'..'z', 'A'..'Z', ''''];
  wordCount := 0;
  numberSum := 0;
  i := 1;
  while i <= length(s) do
    case s[i] of
      'a'..'z', 'A'..'Z':
        begin
          Take(tkWord, i, letters);
          wordCount := wordCount + 1;
        end;
      '0'..'9':
        begin
          Take(tkNumber, i, Digits);
          AddNumber(numberSum);
        end;
      ' ':
        Take(tkSpace, i, [' ']);
      otherwise
        Take(tkPunct, i, [s[i]]);
    end;
end;

procedure Wrap(s: string; width: integer);
  var
    line, word: string;
    i, lines: integer;

  procedure Flush;
  begin
    if length(line) > 0 then
    begin
      lines := lines + 1;
      writeln('|', line, '': width - length(line), '|');
      line := '';
    end;
  end;

  procedure AddWord;
  begin
    if length(word) > 0 then
    begin
      if length(line) + 1 + length(word) > width then
        Flush;
      if length(line) > 0 then
        line := line + ' ';
      line := line + word;
      word := '';
    end;
  end;

begin
  line := '';
  word := '';
  lines := 0;
  for i := 1 to length(s) do
    if s[i] = ' ' then
      AddWord
    else
      word := word + s[i];
  AddWord;
  Flush;
  writeln(lines: 1, ' lines of at most ', width: 1);
end;

begin
  line := 'The quick brown fox didn''t jump over 3 lazy dogs, it jumped over 12... then 27 more!';
  kindNames[tkWord] := 'words';
  kindNames[tkNumber] := 'number';
  kindNames[tkPunct] := 'punct';
  kindNames[tkSpace] := 'spaces';
  for k := tkWord to tkSpace do
    counts[k] := 0;
  Scan(line, words, total);
  writeln('words ', words: 1, ', numbers add up to ', total: 1);
  for k := tkWord to tkSpace do
    writeln(kindNames[k]: 8, counts[k]: 4);

  Wrap(line, Width);
  Wrap('Sphinx of black quartz, judge my vow', 12);

  used := [];
  for i := 1 to length(line) do
  begin
    c := line[i];
    if c in ['A'..'Z'] then
      c := chr(ord(c) + 32);
    used := used + [c];
  end;
  missing := ['a'..'z'] - used;
  write('letters not used:');
  for c := 'a' to 'z' do
    if c in missing then
      write(' ', c);
  writeln;
  writeln('punctuation used: ', (used * [',', '.', '!', '?', '''']) = [',', '.', '!', ''''],
          ', no question mark: ', not ('?' in used));

  i := 0;
  repeat
    i := i + 1;
    if not (line[i] in ['0'..'9']) then
      cycle;
    leave;
  until i >= length(line);
  writeln('first digit at ', i: 1, ': ', line[i]);

  checksum := 0;
  for i := 1 to length(line) do
  begin
    if line[i] = ' ' then
      cycle;
    checksum := BXor(BRotL(checksum, 5), ord(line[i]));
  end;
  writeln('checksum ', checksum: 1, ' bit 0 set: ', BTst(checksum, 0), ', low byte ', BAnd(checksum, 255): 1);
end.
