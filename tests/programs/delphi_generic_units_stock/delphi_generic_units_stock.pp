{$mode delphi}
{ Generic containers kept in a unit together with the routines that use
  them, a second unit whose methods specialise them, and a program that
  specialises them once more. }
program delphi_generic_units_stock;

uses
  Containers, Stock;

var
  S: TStock;
  Names: TStack<string>;
  I: Integer;
begin
  Writeln('reversed 12345: ', ReverseDigits(12345));
  Writeln('reversed 7: ', ReverseDigits(7));
  for I := 1 to 3 do
    Write(Square(I), ' ');
  for I := 3 downto 1 do
    Write(Square(I), ' ');
  Writeln('cache hits: ', CacheHits);

  S := TStock.Create;
  S.Receive('bolts', 40);
  S.Receive('nuts', 25);
  S.Receive('bolts', 10);
  Writeln('ship 45 bolts: ', S.Ship('bolts', 45));
  Writeln('ship 30 nuts: ', S.Ship('nuts', 30));
  Writeln('bolts ', S.Quantity('bolts'), ', nuts ', S.Quantity('nuts'),
    ', washers ', S.Quantity('washers'));
  S.UndoReport;
  S.Free;

  Names := TStack<string>.Create;
  Names.Push('first');
  Names.Push('second');
  Write('names:');
  while not Names.IsEmpty do
    Write(' ', Names.Pop);
  Writeln;
  Names.Free;
end.
