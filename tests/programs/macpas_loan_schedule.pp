{$mode macpas}
{ A loan repaid in monthly instalments, in the Mac dialect: the payment
  comes from the annuity formula with a power by repeated multiplication,
  every third month of the schedule is printed (cycle skips the others),
  and extra payments every half year end the loan early (leave). }
program macpas_loan_schedule;

const
  Principal = 5000.0;
  YearRate = 6.0;
  Months = 24;
  Extra = 400.0;

var
  rate, payment: Real;
  title: string;

function Power(base: Real; n: Integer): Real;
var
  r: Real;
  k: Integer;
begin
  r := 1.0;
  for k := 1 to n do
    r := r * base;
  Power := r
end;

function Annuity(amount, monthlyRate: Real; n: Integer): Real;
var
  g: Real;
begin
  g := Power(1.0 + monthlyRate, n);
  Annuity := amount * monthlyRate * g / (g - 1.0)
end;

procedure Schedule(withExtra: Boolean);
var
  balance, interest, paidInterest, paidExtra: Real;
  month, last: Integer;
begin
  balance := Principal;
  paidInterest := 0.0;
  paidExtra := 0.0;
  last := 0;
  writeln('month  interest     balance');
  for month := 1 to Months do
  begin
    interest := balance * rate;
    paidInterest := paidInterest + interest;
    balance := balance + interest - payment;
    if withExtra and (month mod 6 = 0) then
    begin
      balance := balance - Extra;
      paidExtra := paidExtra + Extra
    end;
    last := month;
    if balance < 0.01 then
      leave;
    if month mod 3 <> 0 then
      cycle;
    writeln(month: 5, interest: 10: 2, balance: 12: 2)
  end;
  write('paid off in month ', last: 1, ', interest ', paidInterest: 0: 2);
  if withExtra then
    write(', extra ', paidExtra: 0: 2, ', overpaid ', -balance: 0: 2);
  writeln
end;

begin
  rate := YearRate / 100.0 / 12.0;
  payment := Annuity(Principal, rate, Months);
  title := 'Loan of ';
  writeln(title, Principal: 0: 2, ' at ', YearRate: 0: 1, '% over ', Months: 1,
    ' months: ', payment: 0: 2, ' a month');
  writeln('growth factor ', Power(1.0 + rate, Months): 0: 6, ', total paid ',
    payment * Months: 0: 2);
  Schedule(false);
  title := 'With ' + 'extra payments';
  writeln(title, ' (', length(title): 1, ' characters)');
  Schedule(true)
end.
