{$mode objzek}{$H+}
{ Stock levels of a small shop: generic routines read the fields and
  methods of their argument through with statements (records and a class,
  one with statement inside another), and a quantity record is compared
  with plain integers on either side, the operands exchanged where only
  one order has an operator. }
program objzek_generic_with_stock;

type
  TQty = record
    n: LongInt;
  end;

  TItem = record
    name: string;
    qty: TQty;
    price: LongInt;
  end;

  TShelf = record
    code: string;
    rows: LongInt;
  end;

  TCrate = class
    name: string;
    count: LongInt;
    weight: LongInt;
    function total: LongInt;
  end;

operator < (a: TQty; b: LongInt) res: Boolean;
begin
  res := a.n < b
end;

operator <= (a: TQty; b: LongInt) res: Boolean;
begin
  res := a.n <= b
end;

operator = (a: TQty; b: LongInt) res: Boolean;
begin
  res := a.n = b
end;

operator + (a: TQty; b: LongInt) res: TQty;
begin
  res.n := a.n + b
end;

function TCrate.total: LongInt;
begin
  total := count * weight
end;

function MakeQty(n: LongInt): TQty;
begin
  MakeQty.n := n
end;

generic procedure Describe<T>(const a: T);
begin
  with a do
    writeln(name, ': ', qty.n, ' at ', price)
end;

generic function Worth<T>(const a: T): LongInt;
begin
  with a do
    Result := qty.n * price
end;

generic procedure Place<T, U>(const a: T; const s: U);
begin
  with a do
    with s do
      writeln(name, ' on shelf ', code, ' (', rows, ' rows)')
end;

generic function CrateLine<T>(a: T): string;
var
  w: string;
begin
  with a do begin
    Str(total, w);
    Result := name + ' weighs ' + w
  end
end;

const
  Reorder = 5;

var
  items: array[1..4] of TItem;
  shelf: TShelf;
  crate: TCrate;
  i, sum: LongInt;
begin
  items[1].name := 'flour';  items[1].qty := MakeQty(12); items[1].price := 3;
  items[2].name := 'sugar';  items[2].qty := MakeQty(4);  items[2].price := 2;
  items[3].name := 'salt';   items[3].qty := MakeQty(5);  items[3].price := 1;
  items[4].name := 'yeast';  items[4].qty := MakeQty(0);  items[4].price := 7;

  sum := 0;
  for i := 1 to 4 do begin
    specialize Describe<TItem>(items[i]);
    sum := sum + specialize Worth<TItem>(items[i]);
  end;
  writeln('stock worth ', sum);

  { Reorder > qty has no operator of its own: it is qty < Reorder. }
  for i := 1 to 4 do
    if Reorder > items[i].qty then
      writeln('reorder ', items[i].name);
  for i := 1 to 4 do
    if Reorder >= items[i].qty then
      writeln('at or below the mark: ', items[i].name);
  for i := 1 to 4 do
    if 0 = items[i].qty then
      writeln('sold out: ', items[i].name);

  items[2].qty := items[2].qty + 10;
  writeln('sugar now ', items[2].qty.n, ', short: ', Reorder > items[2].qty);

  shelf.code := 'B7';
  shelf.rows := 3;
  specialize Place<TItem, TShelf>(items[1], shelf);

  crate := TCrate.Create;
  crate.name := 'apples';
  crate.count := 24;
  crate.weight := 150;
  writeln(specialize CrateLine<TCrate>(crate));
  crate.Free;
end.
