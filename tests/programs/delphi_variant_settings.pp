{$mode delphi}
{ Settings read from "key = value" lines into variants: a value becomes an
  integer, a real, a Boolean or a text, as it reads.  The settings live in
  a dynamic array of records, are sorted by key and by value (variants of
  different kinds compare as numbers or as texts), looked up with typed
  defaults, combined in arithmetic, and copied and freed again; the texts
  the variants hold are counted and released with them. }
program delphi_variant_settings;

uses variants;

type
  TSetting = record
    Key: string;
    Value: Variant;
  end;
  TSettings = array of TSetting;

const
  Lines: array[0..10] of string = (
    'width = 640',
    'height = 480',
    'scale = 1.25',
    'title = Sky  Map ',
    'fullscreen = true',
    'volume = 0.8',
    'retries = 3',
    'tagline = 42 is the answer',
    'price = 19.99',
    'vsync = FALSE',
    'depth = -16');

function Trim(const S: string): string;
var
  a, b: Integer;
begin
  a := 1;
  b := Length(S);
  while (a <= b) and (S[a] = ' ') do
    Inc(a);
  while (b >= a) and (S[b] = ' ') do
    Dec(b);
  Result := Copy(S, a, b - a + 1);
end;

function ParseValue(const Text: string): Variant;
var
  i, code: Integer;
  d: Double;
  lower: string;
begin
  lower := LowerCase(Text);
  if (lower = 'true') or (lower = 'false') then
  begin
    Result := lower = 'true';
    Exit;
  end;
  Val(Text, i, code);
  if code = 0 then
  begin
    Result := i;
    Exit;
  end;
  Val(Text, d, code);
  if code = 0 then
    Result := d
  else
    Result := Text;
end;

procedure Load(var S: TSettings);
var
  i, p: Integer;
begin
  SetLength(S, Length(Lines));
  for i := 0 to High(Lines) do
  begin
    p := Pos('=', Lines[i]);
    S[i].Key := Trim(Copy(Lines[i], 1, p - 1));
    S[i].Value := ParseValue(Trim(Copy(Lines[i], p + 1, Length(Lines[i]))));
  end;
end;

function Find(const S: TSettings; const Key: string; const Default: Variant): Variant;
var
  i: Integer;
begin
  for i := 0 to High(S) do
    if S[i].Key = Key then
    begin
      Result := S[i].Value;
      Exit;
    end;
  Result := Default;
end;

procedure SortByKey(var S: TSettings);
var
  i, j: Integer;
  t: TSetting;
begin
  for i := 1 to High(S) do
  begin
    t := S[i];
    j := i - 1;
    while (j >= 0) and (S[j].Key > t.Key) do
    begin
      S[j + 1] := S[j];
      Dec(j);
    end;
    S[j + 1] := t;
  end;
end;

function KindName(const V: Variant): string;
begin
  case VarType(V) of
    varInteger: Result := 'integer';
    varDouble: Result := 'real';
    varBoolean: Result := 'boolean';
    varString, varUString: Result := 'text';
  else
    Result := 'other';
  end;
end;

var
  Settings, Copied: TSettings;
  i, area, count: Integer;
  ratio: Double;
  numbers: array of Variant;
  total, v: Variant;
  j: Integer;
begin
  Load(Settings);
  SortByKey(Settings);
  for i := 0 to High(Settings) do
    WriteLn(Settings[i].Key:10, ' : ', KindName(Settings[i].Value):7, ' : [', Settings[i].Value, ']');

  area := Find(Settings, 'width', 0) * Find(Settings, 'height', 0);
  WriteLn('area ', area);
  ratio := Find(Settings, 'width', 1) / Find(Settings, 'height', 1);
  WriteLn('ratio ', ratio:0:4);
  WriteLn('scaled width ', Find(Settings, 'width', 0) * Find(Settings, 'scale', 1));
  WriteLn('missing gamma ', Find(Settings, 'gamma', 2.2), ', missing name [', Find(Settings, 'name', 'none'), ']');
  if Find(Settings, 'fullscreen', False) and not Find(Settings, 'vsync', True) then
    WriteLn('fullscreen without vsync');
  WriteLn('title length ', Length(string(Find(Settings, 'title', ''))));
  WriteLn('banner: ', Find(Settings, 'title', '') + ' v' + VarToStr(Find(Settings, 'retries', 0)));
  { A text that holds a number adds as the number. }
  WriteLn('retries+1 = ', Find(Settings, 'retries', 0) + 1, ', retries+''1'' = ',
    Find(Settings, 'retries', 0) + '1', ', ''1''+''1'' = ', Find(Settings, 'x', '1') + '1');

  { The numeric settings, sorted by value. }
  SetLength(numbers, 0);
  for i := 0 to High(Settings) do
    if VarIsNumeric(Settings[i].Value) then
    begin
      SetLength(numbers, Length(numbers) + 1);
      numbers[High(numbers)] := Settings[i].Value;
    end;
  for i := 1 to High(numbers) do
  begin
    v := numbers[i];
    j := i - 1;
    while (j >= 0) and (numbers[j] > v) do
    begin
      numbers[j + 1] := numbers[j];
      Dec(j);
    end;
    numbers[j + 1] := v;
  end;
  total := 0;
  Write('sorted:');
  for i := 0 to High(numbers) do
  begin
    Write(' ', numbers[i]);
    total := total + numbers[i];
  end;
  WriteLn;
  WriteLn('sum ', total, ' (', KindName(total), ')');

  { A copy shares the texts until one side changes. }
  Copied := Copy(Settings);
  Copied[6].Value := 'changed';
  Copied[10].Value := Copied[10].Value + 0;
  count := 0;
  for i := 0 to High(Settings) do
    if Settings[i].Value <> Copied[i].Value then
      Inc(count);
  WriteLn('differences ', count, ', original [', Settings[6].Value, '], copy [', Copied[6].Value, ']');
  Copied := nil;
  Settings := nil;
  numbers := nil;
  WriteLn('freed');
end.
