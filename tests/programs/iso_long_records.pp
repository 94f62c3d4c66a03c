{$mode iso}
{ A register of catalogue entries whose descriptions are packed arrays of
  180 characters: entries are sorted by comparing whole descriptions,
  duplicates found with "=", descriptions written whole and in columns.
  Each entry is classified by case statements over Boolean expressions,
  loops run over the Booleans up to the value of a comparison, and the
  entries are kept in a chain of pointers whose type names itself. }
program iso_long_records(output, report);

const
  width = 180;
  count = 7;

type
  text180 = packed array[1..width] of char;
  word10 = packed array[1..10] of char;
  entry = record
    code: integer;
    desc: text180
  end;
  link = ^link;
  cell = record
    item: integer;
    next: ^cell
  end;

var
  report: text;
  entries: array[1..count] of entry;
  order: array[1..count] of integer;
  i, j, t, calls: integer;
  same: boolean;
  chain, step: link;
  depth: integer;
  head, c: ^cell;
  letters: array[1..30] of char;
  tag: word10;

{ A description: the word repeated over the whole width, with the entry's
  number written near the end, so that two descriptions differ only there. }
procedure fill(var d: text180; w: word10; n: integer);
var
  k: integer;
begin
  for k := 1 to width do
    d[k] := w[(k - 1) mod 10 + 1];
  d[width - 2] := chr(ord('0') + n div 10);
  d[width - 1] := chr(ord('0') + n mod 10);
  d[width] := '.'
end;

procedure classify(var e: entry);
begin
  case e.desc[1] < 'm' of
    true: write('first half');
    false: write('second half')
  end;
  case (e.code mod 2 = 0) and (e.desc[width - 1] > '4') of
    true: writeln(', even and late');
    false: writeln(', plain')
  end
end;

function start: integer;
begin
  calls := calls + 1;
  start := 3
end;

begin
  rewrite(report);
  fill(entries[1].desc, 'pear      ', 12);
  fill(entries[2].desc, 'apple     ', 40);
  fill(entries[3].desc, 'quince    ', 7);
  fill(entries[4].desc, 'apple     ', 39);
  fill(entries[5].desc, 'mango     ', 85);
  fill(entries[6].desc, 'pear      ', 12);
  fill(entries[7].desc, 'apple     ', 40);
  for i := 1 to count do
  begin
    entries[i].code := 100 + i;
    order[i] := i
  end;

  { Insertion sort on the whole descriptions. }
  for i := 2 to count do
  begin
    t := order[i];
    j := i - 1;
    while (j > 0) and (entries[t].desc < entries[order[j]].desc) do
    begin
      order[j + 1] := order[j];
      j := j - 1
    end;
    order[j + 1] := t
  end;

  writeln('sorted:');
  for i := 1 to count do
  begin
    write(entries[order[i]].code:4, ' ');
    for j := 1 to 12 do
      write(entries[order[i]].desc[j]);
    write(' ... ');
    for j := width - 5 to width do
      write(entries[order[i]].desc[j]);
    writeln
  end;

  writeln('duplicates:');
  for i := 1 to count - 1 do
    for j := i + 1 to count do
    begin
      same := entries[i].desc = entries[j].desc;
      case same of
        true: writeln(entries[i].code:4, ' = ', entries[j].code:1);
        false: if (entries[i].desc <> entries[j].desc) = same then writeln('impossible')
      end
    end;

  writeln('comparisons:');
  writeln(entries[2].desc > entries[4].desc, ' ', entries[2].desc >= entries[7].desc, ' ',
          entries[5].desc <= entries[3].desc, ' ', entries[1].desc < entries[6].desc);

  { A whole description goes to the file and comes back line by line. }
  writeln(report, entries[5].desc);
  writeln(report, entries[3].desc:width + 4);
  reset(report);
  while not eof(report) do
  begin
    t := 0;
    while not eoln(report) do
    begin
      read(report, letters[1]);
      t := t + 1
    end;
    readln(report);
    writeln('line of ', t, ' characters, ending with ', letters[1])
  end;
  write(entries[3].desc);
  writeln('|');

  writeln('classes:');
  for i := 1 to count do
  begin
    write(entries[i].code:4, ' ');
    classify(entries[i])
  end;

  { The Booleans from false to the value of a comparison. }
  for same := false to entries[1].desc = entries[6].desc do
    writeln('pass with ', same);
  for same := entries[1].desc = entries[2].desc to true do
    writeln('second pass with ', same);

  { Pack and unpack with a start given by a function: called once each. }
  for i := 1 to 30 do
    letters[i] := chr(ord('a') + (i - 1) mod 26);
  calls := 0;
  pack(letters, start, tag);
  writeln('packed ', tag, ' after ', calls, ' call');
  unpack(tag, letters, start * 2);
  for i := 1 to 20 do
    write(letters[i]);
  writeln(' after ', calls, ' calls');

  { A chain of pointers to pointers, and a list whose cells point to
    their own type. }
  chain := nil;
  for i := 1 to 5 do
  begin
    new(step);
    step^ := chain;
    chain := step
  end;
  depth := 0;
  step := chain;
  while step <> nil do
  begin
    depth := depth + 1;
    step := step^
  end;
  writeln('chain depth ', depth);
  head := nil;
  for i := count downto 1 do
  begin
    new(c);
    c^.item := entries[order[i]].code;
    c^.next := head;
    head := c
  end;
  c := head;
  while c <> nil do
  begin
    write(c^.item:4);
    c := c^.next
  end;
  writeln
end.
