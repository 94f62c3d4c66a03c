{$mode objzek}
{ A shop till in Currency: line totals, quarter and half price offers,
  a bill split three ways, tax at a fixed rate, refunds as negative
  amounts, change paid out in coins, and the first and last lines of a
  receipt found by loops whose counters are read after them. }
program objzek_till_currency;

type
  TLine = record
    Name: string[16];
    Price: Currency;
    Quantity: LongInt;
  end;

const
  LineCount = 6;
  Coins: array[1..8] of Currency = (2, 1, 0.5, 0.2, 0.1, 0.05, 0.02, 0.01);
  TaxRate: Currency = 0.2;

var
  Lines: array[1..LineCount] of TLine;
  Total, Net, Tax, Share, Refund, Paid, Change, Rest: Currency;
  i, Count, Found: LongInt;
  Used: array[1..8] of LongInt;

procedure SetLine(Index: LongInt; const AName: string; APrice: Currency; AQuantity: LongInt);
begin
  Lines[Index].Name := AName;
  Lines[Index].Price := APrice;
  Lines[Index].Quantity := AQuantity;
end;

function LineTotal(const Line: TLine): Currency;
begin
  Result := Line.Price * Line.Quantity;
end;

function QuarterOff(Amount: Currency): Currency;
begin
  { Three quarters of the amount, kept to four places. }
  Result := Amount - Amount / 4;
end;

function HalfPrice(Amount: Currency): Currency;
begin
  Result := Amount / 2;
end;

function RoundToCents(Amount: Currency): Currency;
var
  Cents: Int64;
begin
  Cents := Round(Amount * 100);
  Result := Cents / 100;
end;

procedure PrintAmount(const Caption: string; Amount: Currency);
begin
  WriteLn(Caption: 14, Amount: 10: 2);
end;

function FirstLineOver(Limit: Currency): LongInt;
var
  k: LongInt;
begin
  for k := 1 to LineCount do
    if LineTotal(Lines[k]) > Limit then
      Break;
  { k is the line found, or LineCount when none is over the limit and
    the last one was tried. }
  if LineTotal(Lines[k]) > Limit then
    Result := k
  else
    Result := 0;
end;

function LastCheapLine(Limit: Currency): LongInt;
var
  k: LongInt;
begin
  Result := 0;
  for k := LineCount downto 1 do
    if Lines[k].Price < Limit then
    begin
      Result := k;
      Break;
    end;
end;

procedure PayOut(Amount: Currency);
var
  c, n: LongInt;
begin
  for c := 1 to 8 do
    Used[c] := 0;
  for c := 1 to 8 do
  begin
    n := 0;
    while Amount >= Coins[c] do
    begin
      Amount := Amount - Coins[c];
      Inc(n);
    end;
    Used[c] := n;
  end;
  { After the loop c is the last coin tried. }
  Write('coins (last tried ', Coins[c]: 0: 2, '):');
  for c := 1 to 8 do
    if Used[c] > 0 then
      Write(' ', Used[c], 'x', Coins[c]: 0: 2);
  WriteLn;
  WriteLn('left over ', Amount: 0: 4);
end;

begin
  SetLine(1, 'bread', 2.35, 2);
  SetLine(2, 'cheese', 4.99, 1);
  SetLine(3, 'apples', 0.45, 7);
  SetLine(4, 'coffee', 7.8, 1);
  SetLine(5, 'milk', 1.09, 3);
  SetLine(6, 'tea', 3.333, 1);

  Total := 0;
  for i := 1 to LineCount do
  begin
    WriteLn(Lines[i].Name: 8, Lines[i].Quantity: 3, ' x', Lines[i].Price: 8: 4,
      LineTotal(Lines[i]): 10: 4);
    Total := Total + LineTotal(Lines[i]);
  end;
  WriteLn('lines counted ', i);
  PrintAmount('total', Total);

  PrintAmount('quarter off', QuarterOff(Total));
  PrintAmount('half price', HalfPrice(Total));
  WriteLn('exact quarter ', (Total / 4): 0: 4);
  WriteLn('exact third   ', (Total / 3): 0: 4);
  PrintAmount('rounded third', RoundToCents(Total / 3));

  Share := Total / 3;
  Rest := Total - 3 * RoundToCents(Share);
  WriteLn('three shares of ', RoundToCents(Share): 0: 2, ' and ', Rest: 0: 2, ' over');

  Net := Total / (1 + TaxRate);
  Tax := Total - Net;
  PrintAmount('net', Net);
  PrintAmount('tax', Tax);
  WriteLn('tax share ', (Tax / Total * 100): 0: 2, ' percent');

  Refund := -LineTotal(Lines[4]);
  PrintAmount('refund', Refund);
  PrintAmount('refund half', Refund / 2);
  Total := Total + Refund;
  PrintAmount('after refund', Total);
  WriteLn('refund below zero ', Refund < 0, ', magnitude ', Abs(Refund): 0: 2);

  Count := 0;
  for i := 1 to 100 do
    if i * Lines[3].Price > 10 then
      Break
    else
      Count := i;
  WriteLn('apples under 10: ', Count, ' (stopped at ', i, ')');

  Found := FirstLineOver(5);
  WriteLn('first line over 5.00: ', Found);
  Found := FirstLineOver(50);
  WriteLn('first line over 50.00: ', Found);
  Found := LastCheapLine(1);
  WriteLn('last line under 1.00: ', Found);

  Paid := 40;
  Change := Paid - RoundToCents(Total);
  PrintAmount('paid', Paid);
  PrintAmount('change', Change);
  PayOut(Change);

  for i := 1 to 3 do
    Change := Change * 2;
  WriteLn('doubled ', i, ' times: ', Change: 0: 2);
  for i := 10 downto 7 do
    Change := Change - 0.25;
  WriteLn('down to ', i, ': ', Change: 0: 2);
end.
