{$mode tp}
{ An invoice ledger with prices in cents: the gross of each line from
  the quantity and the unit price, a bulk discount of a quarter, tax at
  an eighth, a late fee compounded monthly, instalments and a ledger of
  payments.  Real literals such as 0.25, 1.0 and 100.0 take the
  precision of the Real they are used with: a quantity times a price in
  cents beyond sixteen million still adds up to the cent. }
program tp_invoice_ledger;

const
  NLines = 6;
  TaxRate = 0.125;
  BulkRate = 0.25;
  BulkQty = 1000;
  LateFactor = 1.0625;

type
  TLine = record
    Name: string[12];
    Qty: LongInt;
    Cents: LongInt;
  end;

var
  Lines: array[1..NLines] of TLine;
  I, Month: Integer;
  Gross, Discount, Net, Tax, Due, Balance, Paid, Fee: Real;
  TotalGross, TotalDiscount, TotalPaid: Real;
  Instalment: Real;
  Payments: array[1..3] of Real;

procedure SetLine(N: Integer; const AName: string; AQty, ACents: LongInt);
begin
  Lines[N].Name := AName;
  Lines[N].Qty := AQty;
  Lines[N].Cents := ACents;
end;

function Money(X: Real): Real;
begin
  { Whole cents; the ledger never holds a fraction of a cent. }
  Money := Round(X * 100.0) / 100.0;
end;

procedure WriteMoney(const Caption: string; X: Real);
begin
  Writeln(Caption: 18, X: 16: 2);
end;

begin
  SetLine(1, 'bolts', 150000, 12);
  SetLine(2, 'girders', 2500, 123456);
  SetLine(3, 'rivets', 9876543, 3);
  SetLine(4, 'cable (m)', 48000, 1999);
  SetLine(5, 'paint (l)', 750, 2375);
  SetLine(6, 'crane days', 14, 8750025);

  Writeln('item              qty      unit          gross');
  TotalGross := 0.0;
  TotalDiscount := 0.0;
  for I := 1 to NLines do
  begin
    Gross := 1.0 * Lines[I].Qty * Lines[I].Cents / 100.0;
    Writeln(Lines[I].Name: 12, Lines[I].Qty: 10, Lines[I].Cents / 100.0: 10: 2,
      Gross: 15: 2);
    TotalGross := TotalGross + Gross;
    if Lines[I].Qty >= BulkQty then
    begin
      Discount := Money(BulkRate * Lines[I].Qty * Lines[I].Cents / 100.0);
      TotalDiscount := TotalDiscount + Discount;
      Writeln('  bulk discount', Discount: 36: 2);
    end;
  end;

  Net := TotalGross - TotalDiscount;
  Tax := Money(Net * TaxRate);
  Due := Net + Tax;
  WriteMoney('gross', TotalGross);
  WriteMoney('discounts', TotalDiscount);
  WriteMoney('net', Net);
  WriteMoney('tax', Tax);
  WriteMoney('due', Due);

  { Half is paid at once; the rest grows by a sixteenth a month for three
    months before it is paid in three instalments. }
  Paid := Money(Due * 0.5);
  Balance := Due - Paid;
  WriteMoney('paid at once', Paid);
  for Month := 1 to 3 do
  begin
    Fee := Money(Balance * LateFactor) - Balance;
    Balance := Balance + Fee;
    Writeln('month ', Month, ': fee', Fee: 12: 2, ', balance', Balance: 16: 2);
  end;
  Instalment := Money(Balance / 3.0);
  for I := 1 to 2 do
    Payments[I] := Instalment;
  Payments[3] := Balance - 2.0 * Instalment;
  for I := 1 to 3 do
    Writeln('instalment ', I, Payments[I]: 16: 2);

  { Checks that the books balance. }
  TotalPaid := 0.0;
  for I := 1 to 3 do
    TotalPaid := TotalPaid + Payments[I];
  Writeln('instalments add up: ', Abs(TotalPaid - Balance) < 0.005);
  Writeln('one more than sixteen million: ', 16777216.0 + 1 > 16777216.0);
  Writeln('quantity times half a cent: ', 0.5 * 9876543 * 3: 0: 1);
  Writeln('share of the crane: ', 1.0 * 14 * 8750025 / (TotalGross * 100.0) * 100.0: 0: 4, '%');
end.
