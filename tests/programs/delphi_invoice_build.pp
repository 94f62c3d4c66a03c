{$mode delphi}
{ Invoices built from order lines.  A line whose data is wrong refuses to
  be built: its constructor raises, its destructor runs on the half-built
  object, and the caller's handler counts the refusal.  Prices and totals
  are Currency; the first lines of an invoice are summed through Slice;
  discounts are chosen by a case over a Boolean expression; averages are
  written as reals. }
program delphi_invoice_build;

type
  ELineError = class
    Reason: ShortString;
    constructor Create(const AReason: ShortString);
    destructor Destroy; override;
  end;

  TOrderLine = class
    Item: ShortString;
    Qty: LongInt;
    Price: Currency;
    constructor Create(const AItem: ShortString; AQty: LongInt; APrice: Currency);
    destructor Destroy; override;
    function Amount: Currency;
  end;

var
  linesLive, errorsFreed, refused, destroyedHalf: LongInt;

constructor ELineError.Create(const AReason: ShortString);
begin
  Reason := AReason;
end;

destructor ELineError.Destroy;
begin
  Inc(errorsFreed);
  inherited Destroy;
end;

constructor TOrderLine.Create(const AItem: ShortString; AQty: LongInt; APrice: Currency);
begin
  Inc(linesLive);
  Item := AItem;
  if AQty <= 0 then
    raise ELineError.Create('quantity of ' + AItem);
  Qty := AQty;
  if APrice < 0 then
    raise ELineError.Create('price of ' + AItem);
  Price := APrice;
end;

destructor TOrderLine.Destroy;
begin
  Dec(linesLive);
  if Qty = 0 then
    Inc(destroyedHalf);
  inherited Destroy;
end;

function TOrderLine.Amount: Currency;
begin
  Result := Price * Qty;
end;

function SumOf(const xs: array of Currency): Currency;
var
  i: LongInt;
begin
  Result := 0;
  for i := 0 to High(xs) do
    Result := Result + xs[i];
end;

function CountOf(const xs: array of Currency): LongInt;
begin
  Result := Length(xs);
end;

function Discount(total: Currency; lines: LongInt): Currency;
begin
  case (total > 100) and (lines >= 3) of
    True: Result := total * 5 / 100;
    False:
      case lines = 1 of
        True: Result := 0;
        False: Result := 1;
      end;
  end;
end;

procedure Invoice(const title: ShortString; const items: array of ShortString;
  const qtys: array of LongInt; const prices: array of Currency);
var
  lines: array of TOrderLine;
  amounts: array[0..9] of Currency;
  n, i: LongInt;
  total, disc: Currency;
  avg: Double;
begin
  WriteLn('== ', title);
  SetLength(lines, Length(items));
  n := 0;
  for i := 0 to High(items) do
  begin
    try
      lines[n] := TOrderLine.Create(items[i], qtys[i], prices[i]);
      amounts[n] := lines[n].Amount;
      Inc(n);
    except
      on E: ELineError do
      begin
        WriteLn('  refused: ', E.Reason);
        Inc(refused);
      end;
    end;
  end;
  for i := 0 to n - 1 do
    WriteLn('  ', lines[i].Item, ' ', lines[i].Qty, ' x ', lines[i].Price:0:2, ' = ',
      amounts[i]:0:2);
  total := SumOf(Slice(amounts, n));
  WriteLn('  lines ', CountOf(Slice(amounts, n)), ' total ', total:0:2);
  if n >= 2 then
    WriteLn('  first two ', SumOf(Slice(amounts, 2)):0:2);
  disc := Discount(total, n);
  WriteLn('  discount ', disc:0:4, ' due ', (total - disc):0:2);
  if n > 0 then
  begin
    avg := total / n;
    WriteLn('  average ', avg:0:3, ' per line, ', avg / 3:0:6, ' a third');
  end;
  for i := 0 to n - 1 do
    lines[i].Free;
end;

var
  round: LongInt;

begin
  linesLive := 0;
  errorsFreed := 0;
  refused := 0;
  destroyedHalf := 0;
  Invoice('garden', ['rake', 'hose', 'seeds', 'gloves'], [1, 2, 10, 0],
    [24.99, 17.5, 1.25, 6]);
  Invoice('office', ['paper', 'pens', 'stapler'], [5, 120, 1],
    [4.35, 0.8, 19.99]);
  Invoice('single', ['lamp'], [1], [45]);
  Invoice('refunds', ['coupon', 'voucher', 'card'], [1, 1, 3],
    [-5, 10.1, 2.05]);
  for round := 1 to 300 do
  begin
    try
      TOrderLine.Create('ghost', 0, 1).Free;
    except
      on E: ELineError do
        Inc(refused);
    end;
  end;
  WriteLn('refused ', refused, ' freed errors ', errorsFreed, ' half-built destroyed ',
    destroyedHalf, ' lines alive ', linesLive);
end.
