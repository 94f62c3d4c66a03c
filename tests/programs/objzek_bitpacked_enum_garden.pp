{$mode objzek}
{ A garden planner that keeps its beds in bit-packed arrays of
  enumerations: two-bit plant kinds and three-bit growth stages that
  straddle byte boundaries are written and read one element at a time,
  copied between beds, handed to routines by value and by reference,
  compared, counted, stepped with succ and pred and written by name; one
  element takes the smallest size that holds its values. }
program objzek_bitpacked_enum_garden;

type
  TPlant = (plNone, plBean, plCarrot, plLeek);
  TStage = (stSeed, stSprout, stLeaf, stBud, stFlower, stFruit);
  TBed = bitpacked array[0..15] of TPlant;
  TGrowth = bitpacked array[1..12] of TStage;

const
  PlantNames: array[TPlant] of string = ('none', 'bean', 'carrot', 'leek');
  StageNames: array[TStage] of string = ('seed', 'sprout', 'leaf', 'bud', 'flower', 'fruit');

var
  bed, spare: TBed;
  growth: TGrowth;
  i, young, blooming, ripe: integer;
  p: TPlant;

procedure PlantRow(var b: TBed);
var
  k: integer;
begin
  for k := 0 to 15 do
    b[k] := TPlant(k mod 4);
end;

function CountOf(const b: TBed; kind: TPlant): integer;
var
  k: integer;
begin
  Result := 0;
  for k := 0 to 15 do
    if b[k] = kind then
      Inc(Result);
end;

function Differences(a, b: TBed): integer;
var
  k: integer;
begin
  Result := 0;
  for k := 0 to 15 do
    if a[k] <> b[k] then
      Inc(Result);
end;

function Describe(kind: TPlant): string;
begin
  Describe := PlantNames[kind];
end;

procedure ShowBed(const title: string; const b: TBed);
var
  k: integer;
begin
  write(title, ':');
  for k := 0 to 15 do
    write(' ', Ord(b[k]));
  writeln;
end;

procedure Grow(var g: TGrowth);
var
  k: integer;
begin
  for k := 1 to 12 do
    if g[k] < stFruit then
      g[k] := Succ(g[k]);
end;

begin
  writeln('element sizes: ', SizeOf(bed[3]), ' ', SizeOf(growth[5]));

  PlantRow(bed);
  ShowBed('row', bed);
  bed[5] := plLeek;
  bed[6] := bed[1];
  bed[15] := plNone;
  ShowBed('mixed', bed);
  for p := plNone to plLeek do
    writeln(Describe(p):8, ' x', CountOf(bed, p));

  spare := bed;
  for i := 0 to 15 do
    if spare[i] = plNone then
      spare[i] := plCarrot;
  ShowBed('spare', spare);
  ShowBed('kept', bed);
  writeln('differences: ', Differences(bed, spare));

  p := bed[2];
  writeln('third: ', Describe(p), ', eighth: ', Describe(bed[7]), ', by name: ', bed[7]);

  for i := 1 to 12 do
    growth[i] := TStage((i - 1) mod 6);
  Grow(growth);
  Grow(growth);
  write('grown:');
  for i := 1 to 12 do
    write(' ', StageNames[growth[i]]);
  writeln;

  young := 0;
  blooming := 0;
  ripe := 0;
  for i := 1 to 12 do
    case growth[i] of
      stSeed..stLeaf: Inc(young);
      stBud, stFlower: Inc(blooming);
    else
      Inc(ripe);
    end;
  writeln('young ', young, ', blooming ', blooming, ', ripe ', ripe);
  writeln('fourth: ', Ord(growth[4]), ' before it: ', Ord(Pred(growth[4])), ' ', growth[1]);
end.
