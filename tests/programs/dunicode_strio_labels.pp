{$mode delphiunicode}
{$codepage utf8}
{ Shipping labels: each parcel is a line of text ("id weight city") in a
  unicode string; ReadStr takes it apart and WriteStr lays out the label
  in a box of drawing characters, padding the fields by characters, not
  by bytes.  A summary line per city follows. }
program dunicode_strio_labels;

type
  TParcel = record
    Id: Integer;
    Weight: Double;
    City: string;
  end;

const
  Manifest: array[0..5] of string = (
    '17 2.5 Zürich',
    '18 0.75 Malmö',
    '19 12 São Paulo',
    '20 3.25 Zürich',
    '21 1 Kraków',
    '22 0.5 Malmö');
  Width = 24;

var
  Parcels: array[0..5] of TParcel;

function Rule(left, right: WideChar): string;
var
  i: Integer;
begin
  WriteStr(Result, left);
  for i := 1 to Width do
    WriteStr(Result, Result, WideChar($2500));
  WriteStr(Result, Result, right);
end;

function Field(const text: string): string;
begin
  { Left-aligned in the box: the text, then blanks up to the width. }
  WriteStr(Result, WideChar($2502), text, '':Width - Length(text), WideChar($2502));
end;

procedure PrintLabel(const p: TParcel);
var
  line: string;
begin
  writeln(Rule(WideChar($250C), WideChar($2510)));
  WriteStr(line, 'Parcel #', p.Id);
  writeln(Field(line));
  WriteStr(line, 'Weight ', p.Weight:0:2, ' kg');
  writeln(Field(line));
  WriteStr(line, 'To ', p.City);
  writeln(Field(line));
  writeln(Rule(WideChar($2514), WideChar($2518)));
end;

procedure Summary;
var
  i, j, n: Integer;
  total: Double;
  seen: Boolean;
  line: string;
begin
  for i := Low(Parcels) to High(Parcels) do
  begin
    seen := False;
    for j := Low(Parcels) to i - 1 do
      if Parcels[j].City = Parcels[i].City then
        seen := True;
    if seen then
      Continue;
    n := 0;
    total := 0;
    for j := i to High(Parcels) do
      if Parcels[j].City = Parcels[i].City then
      begin
        Inc(n);
        total := total + Parcels[j].Weight;
      end;
    { The city's field is counted in characters. }
    WriteStr(line, Parcels[i].City:12, n:3, ' parcel(s)', total:8:2, ' kg');
    writeln(line, ' (', Length(line), ' characters)');
  end;
end;

var
  i: Integer;
begin
  for i := Low(Manifest) to High(Manifest) do
  begin
    ReadStr(Manifest[i], Parcels[i].Id, Parcels[i].Weight, Parcels[i].City);
    { The blank after the weight starts the rest of the line. }
    Delete(Parcels[i].City, 1, 1);
  end;
  PrintLabel(Parcels[0]);
  PrintLabel(Parcels[2]);
  Summary;
end.
