{ zek-args: ledger.txt }
{$mode iso}
{ A month of a household ledger in standard Pascal: the entries are
  records with a category letter, categories are sets of char, amounts
  are reals written with two decimals, a nested routine sums through the
  locals of its enclosing routine, a search leaves two loops with a goto,
  and the ledger goes to the text file the program's first argument names
  and is read back from it. }
program iso_milestone_ledger(output, ledger);

label
  10;

const
  entrycount = 8;
  target = 15250;

type
  letters = set of char;
  entry = record
    code: char;
    day: integer;
    amount: real
  end;
  book = array[1..entrycount] of entry;

var
  ledger: text;
  month: book;
  income, spending, known, seen: letters;
  i, j, first, second, titlechars, lines, d: integer;
  found: boolean;
  c: char;
  x, balance: real;

procedure enter(n: integer; code: char; day: integer; amount: real);
begin
  month[n].code := code;
  month[n].day := day;
  month[n].amount := amount
end;

procedure writeletters(s: letters);
var
  c: char;
begin
  write('[');
  for c := 'A' to 'Z' do
    if c in s then
      write(c);
  write(']')
end;

function cents(x: real): integer;
begin
  cents := round(x * 100)
end;

procedure summarise(var b: book);
var
  earned, spent, largest, food: real;
  foodcount, k: integer;

  procedure take(var e: entry);
  begin
    if e.code in income then
      earned := earned + e.amount
    else
    begin
      spent := spent + e.amount;
      if e.amount > largest then
        largest := e.amount;
      if e.code = 'F' then
      begin
        food := food + e.amount;
        foodcount := foodcount + 1
      end
    end
  end;

  function percent(x: real): real;
  begin
    percent := 100 * x / earned
  end;

begin
  earned := 0;
  spent := 0;
  largest := 0;
  food := 0;
  foodcount := 0;
  for k := 1 to entrycount do
    take(b[k]);
  writeln('earned ', earned: 0: 2, ', spent ', spent: 0: 2);
  writeln('net ', earned - spent: 0: 2, ', largest expense ', largest: 0: 2);
  writeln('food ', food: 0: 2, ' in ', foodcount: 1, ' entries, average ',
    food / foodcount: 0: 2);
  writeln('spent ', percent(spent): 0: 2, ' percent of income, food ',
    percent(food): 0: 2, ' percent')
end;

begin
  enter(1, 'S', 1, 2450.00);
  enter(2, 'R', 2, 812.50);
  enter(3, 'F', 5, 64.35);
  enter(4, 'T', 9, 23.80);
  enter(5, 'F', 12, 88.15);
  enter(6, 'I', 15, 3.75);
  enter(7, 'G', 20, 41.10);
  enter(8, 'F', 27, 57.40);
  income := ['S', 'I'];
  spending := ['R', 'F', 'T', 'G', 'M'];
  known := income + spending;
  write('income ');
  writeletters(income);
  write(' spending ');
  writeletters(spending);
  if income * spending = [] then
    writeln(' disjoint')
  else
    writeln(' overlapping');
  summarise(month);

  { the first two expenses that together come to the target, in cents }
  found := false;
  first := 0;
  second := 0;
  for i := 1 to entrycount - 1 do
    for j := i + 1 to entrycount do
      if (month[i].code in spending) and (month[j].code in spending) then
        if cents(month[i].amount) + cents(month[j].amount) = target then
        begin
          found := true;
          first := i;
          second := j;
          goto 10
        end;
10:
  if found then
    writeln('days ', month[first].day: 1, ' and ', month[second].day: 1,
      ' make ', target / 100: 0: 2)
  else
    writeln('no two expenses make ', target / 100: 0: 2);

  rewrite(ledger);
  writeln(ledger, 'household ledger');
  for i := 1 to entrycount do
    writeln(ledger, month[i].code, ' ', month[i].day: 1, ' ', month[i].amount: 0: 2);
  reset(ledger);
  titlechars := 0;
  while not eoln(ledger) do
  begin
    read(ledger, c);
    titlechars := titlechars + 1
  end;
  readln(ledger);
  writeln('title of ', titlechars: 1, ' characters');
  lines := 0;
  balance := 0;
  seen := [];
  while not eof(ledger) do
  begin
    read(ledger, c, d, x);
    readln(ledger);
    lines := lines + 1;
    seen := seen + [c];
    if c in income then
      balance := balance + x
    else
      balance := balance - x;
    writeln(d: 3, ' ', c, x: 10: 2, balance: 10: 2)
  end;
  writeln('read ', lines: 1, ' entries back, balance ', balance: 0: 2);
  write('codes seen ');
  writeletters(seen);
  write(', unused ');
  writeletters(known - seen);
  writeln;
  if seen <= known then
    writeln('every code is known')
  else
    writeln('an unknown code')
end.
