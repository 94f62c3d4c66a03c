{$mode objzek}
{$H+}
{ A stock list kept in a text file: written with Rewrite, extended with
  Append, read back line by line and then by numbers with Reset, and
  erased at the end; opening it again is reported through IOResult. }
program objzek_text_inventory;

const
  FileName = 'stock.txt';

var
  f: Text;
  name, line, longest: string;
  qty, lines, items, code: Integer;
  price, total: Real;

procedure AddItem(var t: Text; count: Integer; cost: Real; const what: string);
begin
  Writeln(t, count, ' ', cost: 0: 2, ' ', what);
end;

begin
  Assign(f, FileName);
  Rewrite(f);
  Writeln(f, '# stock list');
  AddItem(f, 120, 0.15, 'bolts');
  AddItem(f, 80, 0.22, 'nuts');
  AddItem(f, 15, 4.75, 'hinges');
  Close(f);

  Append(f);
  AddItem(f, 6, 12.5, 'brackets');
  AddItem(f, 250, 0.04, 'washers');
  Close(f);

  Reset(f);
  lines := 0;
  longest := '';
  while not Eof(f) do
  begin
    ReadLn(f, line);
    Inc(lines);
    Writeln(lines: 2, ': ', line, ' (', Length(line), ')');
    if Length(line) > Length(longest) then
      longest := line;
  end;
  Close(f);
  Writeln('longest line: ', longest);

  Reset(f);
  ReadLn(f);
  items := 0;
  total := 0;
  while not Eof(f) do
  begin
    Read(f, qty, price);
    ReadLn(f, name);
    name := Copy(name, 2, Length(name) - 1);
    Inc(items);
    total := total + qty * price;
    Writeln(name: 10, qty: 5, price: 8: 2, qty * price: 9: 2);
  end;
  Close(f);
  Writeln(items, ' items worth ', total: 0: 2);

  Erase(f);
  {$I-}
  Reset(f);
  code := IOResult;
  {$I+}
  Writeln('reset after erase: IOResult ', code);
  Writeln('IOResult once read: ', IOResult);
end.
