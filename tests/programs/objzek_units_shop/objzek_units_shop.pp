{$mode objzek}
{ A shop's price list spread over units: the log unit records messages
  from the initialization and finalization sections of the units, the
  pricing unit computes discounts. }
program objzek_units_shop;

uses
  shoplog, shopprices;

var
  basket: array[1..4] of TPriceLine;
  i: integer;
  sum: longint;

begin
  Log('main program starts');
  basket[1] := MakeLine('tea', 3, 450);
  basket[2] := MakeLine('honey', 1, 825);
  basket[3] := MakeLine('biscuits', 4, 199);
  basket[4] := MakeLine('jam', 2, 375);
  sum := 0;
  for i := 1 to 4 do
  begin
    writeln(basket[i].name: 10, basket[i].count: 3, ' x ', FormatCents(basket[i].cents),
      ' = ', FormatCents(LineTotal(basket[i])));
    sum := sum + LineTotal(basket[i]);
  end;
  writeln('subtotal ', FormatCents(sum));
  writeln('discount ', DiscountPercent(sum), '%');
  writeln('to pay   ', FormatCents(ApplyDiscount(sum)));
  writeln('messages so far: ', MessageCount);
end.
