{$mode objzek}
{ A warehouse inventory: a class with indexed and default array
  properties over a dynamic array of records, with reorder reports. }
program objzek_inventory_properties;

type
  TItem = record
    code: string;
    quantity: integer;
    reorderLevel: integer;
  end;

  TInventory = class
  private
    FItems: array of TItem;
    function GetCount: integer;
    function GetQuantity(const code: string): integer;
    procedure SetQuantity(const code: string; value: integer);
    function GetItem(index: integer): TItem;
    function IndexOf(const code: string): integer;
  public
    procedure Add(const code: string; qty, level: integer);
    function NeedsReorder: integer;
    property Count: integer read GetCount;
    property Quantity[const code: string]: integer read GetQuantity write SetQuantity; default;
    property Items[index: integer]: TItem read GetItem;
  end;

function TInventory.GetCount: integer;
begin
  Result := length(FItems);
end;

function TInventory.IndexOf(const code: string): integer;
var
  i: integer;
begin
  for i := 0 to high(FItems) do
    if FItems[i].code = code then
      exit(i);
  Result := -1;
end;

function TInventory.GetQuantity(const code: string): integer;
var
  i: integer;
begin
  i := IndexOf(code);
  if i < 0 then
    Result := 0
  else
    Result := FItems[i].quantity;
end;

procedure TInventory.SetQuantity(const code: string; value: integer);
var
  i: integer;
begin
  i := IndexOf(code);
  if i < 0 then
    Add(code, value, 0)
  else
    FItems[i].quantity := value;
end;

function TInventory.GetItem(index: integer): TItem;
begin
  Result := FItems[index];
end;

procedure TInventory.Add(const code: string; qty, level: integer);
var
  n: integer;
begin
  n := length(FItems);
  setlength(FItems, n + 1);
  FItems[n].code := code;
  FItems[n].quantity := qty;
  FItems[n].reorderLevel := level;
end;

function TInventory.NeedsReorder: integer;
var
  i: integer;
begin
  Result := 0;
  for i := 0 to high(FItems) do
    if FItems[i].quantity <= FItems[i].reorderLevel then
      inc(Result);
end;

var
  inv: TInventory;
  i: integer;
  item: TItem;

begin
  inv := TInventory.Create;
  inv.Add('bolt-m6', 500, 100);
  inv.Add('nut-m6', 80, 100);
  inv.Add('washer', 1200, 200);
  inv.Add('hinge', 12, 10);
  inv['hinge'] := inv['hinge'] - 5;
  inv['bolt-m6'] := inv['bolt-m6'] - 450;
  inv['bracket'] := 40;
  for i := 0 to inv.Count - 1 do
  begin
    item := inv.Items[i];
    write(item.code: 10, item.quantity: 6);
    if item.quantity <= item.reorderLevel then
      write('  reorder');
    writeln;
  end;
  writeln('items to reorder: ', inv.NeedsReorder);
  writeln('unknown item quantity: ', inv['gear']);
  inv.Free;
end.
