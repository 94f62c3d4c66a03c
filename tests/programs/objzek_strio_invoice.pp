{$mode objzek}{$H+}
{ An invoice builder: order lines arrive as text ("code quantity price
  description"), are parsed with ReadStr, checked, and the invoice is laid
  out with WriteStr into fixed-width columns; malformed lines are reported
  with the I/O error that ReadStr gave. }
program objzek_strio_invoice;

type
  TCategory = (food, tools, books, other);

  TLine = record
    Code: LongInt;
    Quantity: LongInt;
    Price: Currency;
    Category: TCategory;
    Description: string;
  end;

  TColumn = string[12];

const
  Input: array[1..9] of string = (
    '1001 3 2.50 food Apples, crate',
    '2002 1 149.99 tools Cordless drill',
    '3003 2 12.00 books Pascal pocket guide',
    '4004 x 1.00 other Broken quantity',
    '5005 10 0.333333 food Lemons (each)',
    '6006 1 -4.00 other Negative price',
    '7007 4 7.125 hardware Unknown category',
    '8008 2 19.95 books',
    '9009 99999999999 1 other Too many');

var
  Lines: array[1..20] of TLine;
  Count: Integer;

function CategoryName(c: TCategory): string;
begin
  WriteStr(Result, c);
end;

{ Parses one order line; False (with the reason) when it is malformed. }
function ParseLine(const text: string; out line: TLine; out reason: string): Boolean;
var
  code: Word;
begin
  {$I-}
  ReadStr(text, line.Code, line.Quantity, line.Price, line.Category, line.Description);
  code := IOResult;
  {$I+}
  Result := False;
  if code <> 0 then
  begin
    WriteStr(reason, 'unreadable (I/O error ', code, ')');
    exit;
  end;
  if line.Price < 0 then
  begin
    WriteStr(reason, 'negative price ', line.Price:0:2);
    exit;
  end;
  { The description is what is left of the line after one blank. }
  if (Length(line.Description) > 0) and (line.Description[1] = ' ') then
    Delete(line.Description, 1, 1);
  if line.Description = '' then
    line.Description := '(no description)';
  Result := True;
end;

function Column(const s: string; width: Integer): string;
begin
  WriteStr(Result, s:width);
end;

function Amount(c: Currency): TColumn;
begin
  WriteStr(Result, c:10:2);
end;

procedure PrintInvoice;
var
  i: Integer;
  total, sub: Currency;
  perCategory: array[TCategory] of Currency;
  c: TCategory;
  row, header: string;
  s10: string[10];
begin
  WriteStr(header, 'Code':6, 'Qty':5, 'Price':10, 'Total':10, '  ', 'Description');
  writeln(header);
  for i := 1 to Length(header) do
    header[i] := '-';
  writeln(header);
  total := 0;
  for c := Low(TCategory) to High(TCategory) do
    perCategory[c] := 0;
  for i := 1 to Count do
    with Lines[i] do
    begin
      sub := Price * Quantity;
      total := total + sub;
      perCategory[Category] := perCategory[Category] + sub;
      { A short string of ten takes the first ten characters. }
      WriteStr(s10, Description);
      WriteStr(row, Code:6, Quantity:5, Price:10:2, Amount(sub), '  ', s10);
      writeln(row);
    end;
  writeln(header);
  for c := Low(TCategory) to High(TCategory) do
    if perCategory[c] <> 0 then
    begin
      WriteStr(row, Column(CategoryName(c), 21), Amount(perCategory[c]));
      writeln(row);
    end;
  WriteStr(row, Column('TOTAL', 21), Amount(total));
  writeln(row);
end;

procedure Check;
var
  s: string;
  i, j, k: Integer;
  r: Double;
begin
  { Round trips through WriteStr and ReadStr. }
  for i := -3 to 3 do
  begin
    WriteStr(s, i * 1000 + 7, ' ', i * 2.5:0:2);
    ReadStr(s, j, r);
    if (j <> i * 1000 + 7) or (r <> i * 2.5) then
      writeln('round trip failed at ', i);
  end;
  ReadStr('  12   34  ', j, k);
  writeln('sum of fields: ', j + k);
end;

var
  i: Integer;
  reason: string;
  line: TLine;
begin
  Count := 0;
  for i := Low(Input) to High(Input) do
    if ParseLine(Input[i], line, reason) then
    begin
      Inc(Count);
      Lines[Count] := line;
    end
    else
      writeln('line ', i, ': ', reason);
  writeln;
  PrintInvoice;
  writeln;
  Check;
end.
