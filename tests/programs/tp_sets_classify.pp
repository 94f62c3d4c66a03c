{$mode tp}
{ Sets of characters and of an enumeration: building them with ranges,
  union, difference, intersection, Include and Exclude, tests with in,
  subset and superset, and case statements whose labels are ranges and
  lists, over characters, enumerations and integers. }
program tp_sets_classify;

type
  TDay = (Mon, Tue, Wed, Thu, Fri, Sat, Sun);
  TDays = set of TDay;
  TChars = set of Char;
  TKind = (kLetter, kDigit, kSpace, kPunct, kOther);
  TShape = record
    name: string[8];
    case kind: (circle, rect, tri) of
      circle: (radius: integer);
      rect: (w, h: integer);
      tri: (a, b, c: integer);
  end;

const
  DayNames: array[TDay] of string[3] = ('Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun');
  Vowels: TChars = ['a', 'e', 'i', 'o', 'u', 'A', 'E', 'I', 'O', 'U'];
  Weekend = [Sat, Sun];

var
  letters, digits, seen, consonants: TChars;
  work, free, both: TDays;
  d: TDay;
  ch: Char;
  k: TKind;
  counts: array[TKind] of integer;
  text: string;
  i, n: integer;
  shapes: array[1..4] of TShape;

procedure ShowDays(const lab: string; s: TDays);
var
  d: TDay;
begin
  write(lab, ':');
  for d := Mon to Sun do
    if d in s then
      write(' ', DayNames[d]);
  writeln;
end;

procedure ShowChars(const lab: string; s: TChars);
var
  c: Char;
begin
  write(lab, ': ');
  for c := #0 to #255 do
    if c in s then
      write(c);
  writeln;
end;

function Classify(c: Char): TKind;
begin
  case c of
    'a'..'z', 'A'..'Z', '_': Classify := kLetter;
    '0'..'9': Classify := kDigit;
    ' ', #9: Classify := kSpace;
    '.', ',', ';', ':', '!', '?': Classify := kPunct;
  else
    Classify := kOther;
  end;
end;

function Bucket(n: integer): string;
begin
  case n of
    -32768..-1: Bucket := 'negative';
    0: Bucket := 'zero';
    1..9: Bucket := 'small';
    10, 20, 30: Bucket := 'round';
    11..19, 21..29: Bucket := 'teen-ish';
  else
    Bucket := 'large';
  end;
end;

function Area(const s: TShape): integer;
begin
  with s do
    case kind of
      circle: Area := 3 * radius * radius;
      rect: Area := w * h;
      tri: Area := (a + b + c) * 2;
    end;
end;

begin
  letters := ['a'..'z', 'A'..'Z'];
  digits := ['0'..'9'];
  consonants := letters - Vowels;
  ShowChars('digits', digits);
  ShowChars('upper consonants', consonants * ['A'..'Z']);
  writeln('vowels in letters: ', Vowels <= letters, ' letters in vowels: ', letters <= Vowels);
  writeln('letters cover vowels: ', letters >= Vowels, ' equal: ', letters = consonants + Vowels);

  text := 'Hello, World 42; ok?';
  seen := [];
  for k := kLetter to kOther do
    counts[k] := 0;
  for i := 1 to Length(text) do
  begin
    ch := text[i];
    Include(seen, ch);
    k := Classify(ch);
    counts[k] := counts[k] + 1;
  end;
  writeln('letters ', counts[kLetter], ' digits ', counts[kDigit], ' spaces ',
    counts[kSpace], ' punct ', counts[kPunct], ' other ', counts[kOther]);
  Exclude(seen, ' ');
  ShowChars('seen', seen);
  ShowChars('seen vowels', seen * Vowels);
  ShowChars('empty', seen * digits - ['0'..'9']);

  work := [Mon..Fri];
  free := Weekend;
  ShowDays('work', work);
  ShowDays('free', free);
  Include(work, Sat);
  Exclude(work, Wed);
  ShowDays('shifted', work);
  both := work * free;
  ShowDays('both', both);
  ShowDays('all', work + free);
  ShowDays('only work', work - free);
  writeln('Wed free: ', Wed in free, ' Sun free: ', Sun in free, ' empty: ', both - [Sat] = []);
  n := 0;
  for d := Mon to Sun do
    if not (d in work) then
      n := n + 1;
  writeln('days off: ', n, ' ord Sun ', Ord(Sun), ' succ Mon ', DayNames[Succ(Mon)],
    ' pred Sun ', DayNames[Pred(Sun)]);

  for i := -3 to 32 do
    if (i mod 7 = 0) or (i < 0) or (i = 20) or (i = 15) then
      writeln(i:3, ' ', Bucket(i));

  shapes[1].name := 'coin'; shapes[1].kind := circle; shapes[1].radius := 2;
  shapes[2].name := 'door'; shapes[2].kind := rect; shapes[2].w := 3; shapes[2].h := 7;
  shapes[3].name := 'sail'; shapes[3].kind := tri;
  shapes[3].a := 3; shapes[3].b := 4; shapes[3].c := 5;
  shapes[4] := shapes[2];
  shapes[4].name := 'wall';
  shapes[4].h := 10;
  for i := 1 to 4 do
    writeln(shapes[i].name:6, ' ', Ord(shapes[i].kind), ' ', Area(shapes[i]):4);
end.
