{$mode macpas}
{ Object Pascal in the Macintosh style: object types are classes whose
  methods are all virtual, made with New and freed with Dispose; the
  descendants override methods and call the inherited ones, and a loop
  over the base type reaches each object's own methods. }
program macpas_object_inventory;

type
  TItem = object
    fName: String;
    fPrice: Integer;
    fCount: Integer;
    procedure Setup(name: String; price, count: Integer);
    function Value: Integer;
    function Kind: String;
    procedure Print;
  end;

  TPerishable = object(TItem)
    fDays: Integer;
    procedure SetDays(days: Integer);
    function Value: Integer; override;
    function Kind: String; override;
  end;

  TBundle = object(TItem)
    fParts: Integer;
    procedure SetParts(parts: Integer);
    function Value: Integer; override;
    function Kind: String; override;
    procedure Print; override;
  end;

procedure TItem.Setup(name: String; price, count: Integer);
begin
  fName := name;
  fPrice := price;
  fCount := count;
end;

function TItem.Value: Integer;
begin
  Value := fPrice * fCount;
end;

function TItem.Kind: String;
begin
  Kind := 'item';
end;

procedure TItem.Print;
begin
  writeln(fName: 10, ' ', Kind: 10, fCount: 4, ' x ', fPrice: 4, ' = ', Value: 6);
end;

procedure TPerishable.SetDays(days: Integer);
begin
  fDays := days;
end;

function TPerishable.Value: Integer;
begin
  if fDays < 3 then
    Value := inherited Value div 2
  else
    Value := inherited Value;
end;

function TPerishable.Kind: String;
begin
  Kind := 'perishable';
end;

procedure TBundle.SetParts(parts: Integer);
begin
  fParts := parts;
end;

function TBundle.Value: Integer;
begin
  Value := inherited Value - fParts * fCount;
end;

function TBundle.Kind: String;
begin
  Kind := 'bundle';
end;

procedure TBundle.Print;
begin
  inherited Print;
  writeln('': 10, ' of ', fParts: 1, ' parts each');
end;

var
  items: array[1..4] of TItem;
  nail: TItem;
  milk, bread: TPerishable;
  kit: TBundle;
  i, total: Integer;

begin
  New(nail);
  nail.Setup('nail', 2, 500);
  New(milk);
  milk.Setup('milk', 90, 12);
  milk.SetDays(2);
  New(bread);
  bread.Setup('bread', 250, 4);
  bread.SetDays(5);
  New(kit);
  kit.Setup('tool kit', 1500, 3);
  kit.SetParts(12);
  items[1] := nail;
  items[2] := milk;
  items[3] := bread;
  items[4] := kit;
  total := 0;
  for i := 1 to 4 do
  begin
    items[i].Print;
    total := total + items[i].Value;
  end;
  writeln('stock value ', total);
  for i := 1 to 4 do
    Dispose(items[i]);
  writeln('all disposed');
end.
