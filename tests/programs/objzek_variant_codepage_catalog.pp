{$mode objzek}{$H+}{$codepage utf8}
{ A catalogue of labels in several code pages, kept in variants: each entry
  is either a label object held through its interface or a plain string of
  some code page.  The labels keep their names in the code page of their
  language; the catalogue reads them back as unicode, moves them between
  code pages and asks the objects for their other interface through the
  variants that hold them. }
program objzek_variant_codepage_catalog;

uses
  variants;

type
  TCyrillic = type AnsiString(1251);
  TDosCyrillic = type AnsiString(866);
  TWestern = type AnsiString(1252);
  TGreek = type AnsiString(1253);

  ILabel = interface
    ['{6A1D0C52-1F0B-4C3E-9D55-0B7E3A2F0001}']
    function Caption: UnicodeString;
    function Raw: RawByteString;
  end;

  IWeight = interface
    ['{6A1D0C52-1F0B-4C3E-9D55-0B7E3A2F0002}']
    function Weight: LongInt;
  end;

  TLabel = class(TInterfacedObject, IWeight, ILabel)
  private
    FName: RawByteString;
    FWeight: LongInt;
  public
    constructor Create(const name: RawByteString; weight: LongInt);
    destructor Destroy; override;
    function Caption: UnicodeString;
    function Raw: RawByteString;
    function Weight: LongInt;
  end;

var
  released: LongInt = 0;

constructor TLabel.Create(const name: RawByteString; weight: LongInt);
begin
  inherited Create;
  FName := name;
  FWeight := weight;
end;

destructor TLabel.Destroy;
begin
  released := released + 1;
  writeln('  released ', Caption);
  inherited Destroy;
end;

function TLabel.Caption: UnicodeString;
begin
  Result := UnicodeString(FName);
end;

function TLabel.Raw: RawByteString;
begin
  Result := FName;
end;

function TLabel.Weight: LongInt;
begin
  Result := FWeight;
end;

function Num(n: LongInt): string;
begin
  Str(n, Result);
end;

function Bytes(const s: RawByteString): string;
var
  i: LongInt;
begin
  Result := Num(StringCodePage(s)) + ':';
  for i := 1 to Length(s) do
    Result := Result + ' ' + Num(Ord(s[i]));
end;

function Describe(const v: Variant): UnicodeString;
var
  l: ILabel;
  w: IWeight;
begin
  case VarType(v) of
    varUnknown:
      begin
        l := v;
        w := v;
        Result := 'label ' + l.Caption + ' weighing ' + UnicodeString(Num(w.Weight));
      end;
    varString:
      Result := 'text ' + UnicodeString(v);
  else
    Result := 'value ' + UnicodeString(VarToStr(v));
  end;
end;

procedure Catalogue;
var
  entries: array of Variant;
  copy: array of Variant;
  cyr: TCyrillic;
  greek: TGreek;
  western: TWestern;
  i, total: LongInt;
  l: ILabel;
  w: IWeight;
begin
  cyr := 'Жёлудь';
  greek := 'Ωμέγα';
  western := 'Crème brûlée €5';
  SetLength(entries, 6);
  w := TLabel.Create(cyr, 3);
  entries[0] := w;
  l := TLabel.Create(greek, 5);
  w := l as IWeight;
  entries[1] := w;
  w := TLabel.Create(western, 7);
  entries[2] := w;
  w := nil;
  l := nil;
  entries[3] := cyr;
  entries[4] := western;
  entries[5] := 42;
  for i := 0 to High(entries) do
    writeln(i, ' (', VarType(entries[i]), ') ', Describe(entries[i]));

  { The raw names keep the bytes of their code pages. }
  for i := 0 to 2 do
  begin
    l := entries[i];
    writeln('raw ', Bytes(l.Raw));
  end;
  l := nil;

  { A copy of the array shares the objects; clearing the original keeps them. }
  copy := System.Copy(entries, 0, 3);
  for i := 0 to High(entries) do
    VarClear(entries[i]);
  entries := nil;
  total := 0;
  for i := 0 to High(copy) do
  begin
    w := copy[i];
    total := total + w.Weight;
  end;
  w := nil;
  writeln('weights ', total, ', released so far ', released);
  copy := nil;
  writeln('copies dropped');
end;

procedure Transcode;
var
  cyr, back: TCyrillic;
  dos: TDosCyrillic;
  western: TWestern;
  greek: TGreek;
  raw: RawByteString;
  v: Variant;
begin
  cyr := 'Привет, мир';
  dos := TDosCyrillic(cyr);
  writeln('dos ', Bytes(Copy(dos, 1, 6)));
  back := TCyrillic(dos);
  writeln('back ', UnicodeString(back), ' same ', back = cyr);
  western := TWestern(cyr);
  writeln('western ', UnicodeString(western));
  greek := TGreek(UnicodeString('αβγ ΑΒΓ'));
  raw := greek;
  SetCodePage(raw, 1251, True);
  writeln('greek in cyrillic ', Bytes(raw));
  raw := cyr;
  SetCodePage(raw, 866, True);
  writeln('setcodepage ', Bytes(Copy(raw, 1, 3)), ' ', UnicodeString(raw));
  v := dos;
  writeln('variant ', VarType(v), ' ', UnicodeString(v));
  v := UnicodeString(western);
  writeln('variant ', VarType(v), ' ', Length(UnicodeString(v)));
end;

begin
  Catalogue;
  writeln('released ', released);
  Transcode;
end.
