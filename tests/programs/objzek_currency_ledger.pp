{$mode objzek}
{ A household ledger in Currency: entries with fixed four-decimal amounts,
  tax at a rate, monthly balances and rounding to cents. }
program objzek_currency_ledger;

type
  TEntry = record
    month: integer;
    text: string;
    amount: Currency;
  end;

const
  VatRate: Currency = 0.19;

var
  ledger: array of TEntry;

procedure Post(month: integer; const text: string; amount: Currency);
var
  n: integer;
begin
  n := length(ledger);
  setlength(ledger, n + 1);
  ledger[n].month := month;
  ledger[n].text := text;
  ledger[n].amount := amount;
end;

function RoundToCents(c: Currency): Currency;
var
  cents: int64;
begin
  cents := round(c * 100);
  Result := cents / 100;
end;

function NetOf(gross: Currency): Currency;
begin
  Result := RoundToCents(gross / (1 + VatRate));
end;

function MonthTotal(month: integer): Currency;
var
  i: integer;
begin
  Result := 0;
  for i := 0 to high(ledger) do
    if ledger[i].month = month then
      Result := Result + ledger[i].amount;
end;

var
  i, m: integer;
  balance, income, spending, smallest: Currency;

begin
  Post(1, 'salary', 3200.00);
  Post(1, 'rent', -1150.00);
  Post(1, 'groceries', -412.37);
  Post(1, 'electricity', -86.45);
  Post(2, 'salary', 3200.00);
  Post(2, 'rent', -1150.00);
  Post(2, 'groceries', -389.99);
  Post(2, 'bicycle', -749.00);
  Post(3, 'salary', 3350.00);
  Post(3, 'rent', -1150.00);
  Post(3, 'groceries', -401.10);
  Post(3, 'refund', 19.99);
  balance := 0;
  for m := 1 to 3 do
  begin
    balance := balance + MonthTotal(m);
    writeln('month ', m, ': ', MonthTotal(m): 10: 2, '  balance ', balance: 10: 2);
  end;
  income := 0;
  spending := 0;
  smallest := 0;
  for i := 0 to high(ledger) do
    if ledger[i].amount > 0 then
      income := income + ledger[i].amount
    else
    begin
      spending := spending - ledger[i].amount;
      if (smallest = 0) or (-ledger[i].amount < smallest) then
        smallest := -ledger[i].amount;
    end;
  writeln('income   ', income: 10: 2);
  writeln('spending ', spending: 10: 2);
  writeln('smallest expense ', smallest: 0: 2);
  writeln('bicycle without VAT: ', NetOf(749.00): 0: 2);
  writeln('a third of the rent: ', RoundToCents(1150.00 / 3): 0: 2);
  writeln('exact fourth decimal: ', Currency(0.0001) * 3: 0: 4);
end.
