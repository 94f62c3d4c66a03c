{ zek-options: -Co -Cr }
{$mode objzek}{$H+}
{ A restaurant bill in Currency compiled with overflow and range checks:
  line totals are quantities times prices, a service charge and a
  discount are products inside sums and differences, the bill is split
  between guests with the remainder shown, tips are compared against
  limits, whole-euro charges held in small integer variables are added,
  taken off and compared, and a running balance is kept in an array of
  records. }
program objzek_checked_bill;

type
  TItem = record
    Name: string;
    Price: Currency;
    Qty: LongInt;
  end;

const
  Items: array[1..5] of TItem = (
    (Name: 'soup'; Price: 4.35; Qty: 3),
    (Name: 'bread'; Price: 1.2; Qty: 2),
    (Name: 'fish'; Price: 17.9; Qty: 2),
    (Name: 'salad'; Price: 6.75; Qty: 1),
    (Name: 'coffee'; Price: 2.6; Qty: 4));
  ServiceRate: Currency = 0.125;
  Guests = 3;

var
  Subtotal, Service, Discount, Total, Share, Rest, Tip, Balance: Currency;
  i, big: LongInt;
  Counts: Int64;
  Cover: Byte;
  Voucher: Word;
  Floor: SmallInt;

function Cents(c: Currency): Currency;
begin
  Result := Round(c * 100) / 100;
end;

function LineTotal(const it: TItem): Currency;
begin
  Result := it.Qty * it.Price;
end;

begin
  Subtotal := 0;
  big := 0;
  for i := Low(Items) to High(Items) do
  begin
    WriteLn(Items[i].Name:8, Items[i].Qty:3, ' x', Items[i].Price:7:2,
      LineTotal(Items[i]):9:2);
    Subtotal := Subtotal + Items[i].Qty * Items[i].Price;
    if Items[i].Qty * Items[i].Price > 10 then
      Inc(big);
  end;
  WriteLn('subtotal', Subtotal:23:2, '  lines over 10: ', big);

  Service := Cents(Subtotal * ServiceRate);
  Discount := Cents(2 * Items[3].Price * 0.1);
  Total := Subtotal + Subtotal * ServiceRate - 2 * Items[3].Price * 0.1;
  WriteLn('service', Service:24:2);
  WriteLn('discount', -Discount:23:2);
  WriteLn('total exact', Total:20:4);
  Total := Subtotal + Service - Discount;
  WriteLn('total', Total:26:2);

  Share := Cents(Total / Guests);
  Rest := Total - Guests * Share;
  WriteLn('each of ', Guests, ' pays ', Share:0:2, ', left over ', Rest:0:2);
  WriteLn('rounded up shares cover the bill: ', Guests * (Share + 0.01) >= Total);

  Tip := 5;
  while Tip * 3 < Total * 0.25 do
    Tip := Tip + 0.5;
  WriteLn('smallest tip step for a quarter: ', Tip:0:2, ' (', Tip * 3:0:2, ' in all)');

  Cover := 2;
  Voucher := 10;
  Floor := 20;
  WriteLn('with a cover of ', Cover, ' each: ', Total + Cover * Guests:0:2,
    ', less a voucher of ', Voucher, ': ', Total + Cover * Guests - Voucher:0:2);
  WriteLn('share over ', Floor, ': ', Share > Floor, ' by ', Share - Floor:0:2,
    ', voucher pays a share: ', Voucher >= Share);

  Balance := 100;
  for i := 1 to 4 do
  begin
    Balance := Balance - i * Share / 2;
    WriteLn('after payment ', i, ': ', Balance:0:4);
  end;
  Counts := 0;
  for i := Low(Items) to High(Items) do
    Counts := Counts + Items[i].Qty;
  WriteLn('items ', Counts, ', mean price ', Subtotal / Counts:0:4);
end.
