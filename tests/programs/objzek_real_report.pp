{$mode objzek}
{$H+}
{ An invoice in Currency and a table of measurements in Double and
  Single: the sums are exact in Currency, the reals are written in the
  fixed and floating forms, with Str and WriteStr, saved to a txt file
  whose last line has no line end and read back to the same values. }
program objzek_real_report;

type
  TLine = record
    Item: string;
    Quantity: Integer;
    Price: Currency;
  end;

const
  Lines: array[1..4] of TLine = (
    (Item: 'bolts'; Quantity: 120; Price: 0.0725),
    (Item: 'brackets'; Quantity: 16; Price: 3.49),
    (Item: 'hinges'; Quantity: 9; Price: 12.995),
    (Item: 'plates'; Quantity: 3; Price: 45.5));
  TaxRate: Currency = 0.2;

var
  net, tax, gross, amount: Currency;
  i, code, mismatches: Integer;
  d, back: Double;
  s, sback: Single;
  txt, field: string;
  f: Text;

function Describe(value: Double): string;
var
  fixed, floating: string;
begin
  Str(value:0:4, fixed);
  WriteStr(floating, value);
  Result := fixed + ' =' + floating;
end;

procedure Invoice;
var
  k: Integer;
begin
  net := 0;
  for k := Low(Lines) to High(Lines) do
  begin
    amount := Lines[k].Price * Lines[k].Quantity;
    net := net + amount;
    WriteLn(Lines[k].Item:10, Lines[k].Quantity:5, Lines[k].Price:10:4, amount:12:2);
  end;
  tax := net * TaxRate;
  gross := net + tax;
  WriteLn('net':10, net:27:4);
  WriteLn('tax':10, tax:27:4);
  WriteLn('gross':10, gross:27:2);
  WriteLn('gross exactly ', gross);
  Str(gross:0:1, field);
  WriteLn('gross to a tenth ', field);
  WriteStr(field, gross / 3:0:4, '|', -gross:0:0);
  WriteLn('a third and negated ', field);
end;

procedure Measurements;
const
  Values: array[1..8] of Double = (0.1, 2.675, 1.005, 1e23, 5e-324,
    1.7976931348623157e308, 299792458.0, -0.000123456789);
var
  k: Integer;
begin
  for k := Low(Values) to High(Values) do
    WriteLn(k, ': ', Values[k]:0:3, ' |', Values[k], '|', Values[k]:12, '|');
  for k := 1 to 4 do
  begin
    d := k / 7;
    s := d;
    WriteLn(k, '/7 ', d:0:17, ' ', s:0:9, ' ', d, ' ', s);
  end;
  WriteLn('described ', Describe(Pi));
  WriteLn('described ', Describe(-1 / 3));
end;

procedure RoundTrip;
var
  k: Integer;
  values: array[1..12] of Double;
begin
  for k := 1 to 12 do
    values[k] := Exp(k * 7.3 - 40) * (1 + k / 1000);
  Assign(f, 'measures.txt');
  Rewrite(f);
  for k := 1 to 12 do
  begin
    Write(f, values[k]);
    if k < 12 then
      WriteLn(f);
  end;
  Close(f);
  Reset(f);
  mismatches := 0;
  k := 0;
  while not Eof(f) do
  begin
    ReadLn(f, back);
    Inc(k);
    if back <> values[k] then
      Inc(mismatches);
  end;
  Close(f);
  WriteLn('read back ', k, ' values, ', mismatches, ' differ');
  Reset(f);
  mismatches := 0;
  k := 0;
  while not Eof(f) do
  begin
    ReadLn(f, txt);
    Inc(k);
    Val(txt, back, code);
    if (code <> 0) or (back <> values[k]) then
      Inc(mismatches);
    if k mod 4 = 0 then
      WriteLn('line ', k, ':', txt);
  end;
  Close(f);
  WriteLn('by Val ', k, ' lines, ', mismatches, ' differ');
  Erase(f);
  s := 1 / 3;
  Str(s, txt);
  Val(txt, back, code);
  sback := back;
  WriteLn('single ', txt, ' back ', sback = s, ' ', code);
end;

begin
  Invoice;
  Measurements;
  RoundTrip;
  for i := 0 to 5 do
    WriteLn(i, ' ', 1.0 / 8.0 * (2 * i + 1):0:2, ' ', -2.5 * i:0:0);
end.
