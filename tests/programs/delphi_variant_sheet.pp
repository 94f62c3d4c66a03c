{$mode delphi}
{ A small spreadsheet whose cells hold variants: numbers, texts and the
  results of formulas.  Formulas add, subtract, multiply and divide cells
  and constants, join texts with &, and sum ranges; a text that holds a
  number takes part in arithmetic as that number.  The sheet is a static
  array of records with variants, released when the program ends. }
program delphi_variant_sheet;

uses variants;

const
  Rows = 6;
  Cols = 4;

type
  TCell = record
    Formula: string;
    Value: Variant;
  end;

var
  Sheet: array[1..Rows, 1..Cols] of TCell;
  r, c: Integer;

function ColName(c: Integer): Char;
begin
  Result := Chr(Ord('A') + c - 1);
end;

procedure SetCell(const Name, Text: string);
var
  c, r: Integer;
begin
  c := Ord(Name[1]) - Ord('A') + 1;
  r := Ord(Name[2]) - Ord('0');
  Sheet[r, c].Formula := Text;
end;

function CellValue(const Name: string): Variant;
begin
  Result := Sheet[Ord(Name[2]) - Ord('0'), Ord(Name[1]) - Ord('A') + 1].Value;
end;

{ A term of a formula: a cell name, a quoted text or a number. }
function Term(const T: string): Variant;
begin
  if (Length(T) = 2) and (T[1] >= 'A') and (T[1] <= 'Z') and (T[2] >= '0') and (T[2] <= '9') then
    Result := CellValue(T)
  else if (Length(T) >= 2) and (T[1] = '"') then
    Result := Copy(T, 2, Length(T) - 2)
  else
    Result := T;  { a number, as text: the operators convert it }
end;

function SumRange(const Range: string): Variant;
var
  c1, c2, r1, r2, r, c: Integer;
begin
  c1 := Ord(Range[1]) - Ord('A') + 1;
  r1 := Ord(Range[2]) - Ord('0');
  c2 := Ord(Range[4]) - Ord('A') + 1;
  r2 := Ord(Range[5]) - Ord('0');
  Result := 0;
  for r := r1 to r2 do
    for c := c1 to c2 do
      if not VarIsEmpty(Sheet[r, c].Value) then
        Result := Result + Sheet[r, c].Value;
end;

{ Evaluates "t1 op t2 op t3 ..." from left to right; the terms and the
  operators are separated by blanks. }
function Evaluate(const F: string): Variant;
var
  i: Integer;
  tok: string;
  op: Char;
  expectTerm: Boolean;
  v: Variant;
begin
  if Copy(F, 1, 4) = 'SUM(' then
  begin
    Result := SumRange(Copy(F, 5, 5));
    Exit;
  end;
  op := ' ';
  expectTerm := True;
  i := 1;
  while i <= Length(F) do
  begin
    tok := '';
    while (i <= Length(F)) and (F[i] <> ' ') do
    begin
      tok := tok + F[i];
      Inc(i);
    end;
    Inc(i);
    if tok = '' then
      Continue;
    if not expectTerm then
      op := tok[1]
    else
    begin
      v := Term(tok);
      case op of
        '+': Result := Result + v;
        '-': Result := Result - v;
        '*': Result := Result * v;
        '/': Result := Result / v;
        '&': Result := VarToStr(Result) + VarToStr(v);
      else
        Result := v;
      end;
    end;
    expectTerm := not expectTerm;
  end;
end;

{ A literal: an integer, a real, or else a text. }
function Literal(const F: string): Variant;
var
  i, code: Integer;
  d: Double;
begin
  Val(F, i, code);
  if code = 0 then
    Result := i
  else
  begin
    Val(F, d, code);
    if code = 0 then
      Result := d
    else
      Result := F;
  end;
end;

procedure Recalculate;
var
  r, c: Integer;
  f: string;
begin
  for r := 1 to Rows do
    for c := 1 to Cols do
    begin
      f := Sheet[r, c].Formula;
      if f = '' then
        Sheet[r, c].Value := Unassigned
      else if f[1] = '=' then
        Sheet[r, c].Value := Evaluate(Copy(f, 2, Length(f) - 1))
      else if f[1] = '''' then
        Sheet[r, c].Value := Copy(f, 2, Length(f) - 1)
      else
        Sheet[r, c].Value := Literal(f);
    end;
end;

function Shown(const V: Variant): string;
begin
  case VarType(V) of
    varEmpty: Result := '.';
    varString, varUString, varOleStr: Result := '"' + VarToStr(V) + '"';
  else
    Result := VarToStr(V);
  end;
end;

begin
  SetCell('A1', '''Item');   SetCell('B1', '''Qty');  SetCell('C1', '''Price'); SetCell('D1', '''Total');
  SetCell('A2', '''pens');   SetCell('B2', '12');     SetCell('C2', '0.5');     SetCell('D2', '=B2 * C2');
  SetCell('A3', '''paper');  SetCell('B3', '3');      SetCell('C3', '4.25');    SetCell('D3', '=B3 * C3');
  SetCell('A4', '''ink');    SetCell('B4', '2');      SetCell('C4', '7');       SetCell('D4', '=B4 * C4');
  SetCell('A5', '''sum');    SetCell('B5', '=SUM(B2:B4)');                     SetCell('D5', '=SUM(D2:D4)');
  SetCell('A6', '=A2 & "+" & A3'); SetCell('B6', '=B5 / 3');
  SetCell('C6', '=C3 - C2 + "1"'); SetCell('D6', '=D5 * 2 - B5');

  { Twice: the first pass sees later cells still empty. }
  Recalculate;
  Recalculate;
  for r := 1 to Rows do
  begin
    for c := 1 to Cols do
    begin
      if c > 1 then
        Write(' | ');
      Write(ColName(c), r, '=', Shown(Sheet[r, c].Value));
    end;
    WriteLn;
  end;

  { Comparisons between cells of different kinds: numbers as numbers,
    texts as texts, a text holding a number against a number as numbers. }
  WriteLn('B2 > B3: ', Sheet[2, 2].Value > Sheet[3, 2].Value);
  WriteLn('"12" > "3": ', Term('"12"') > Term('"3"'), ', "12" > 3: ', Term('"12"') > Sheet[3, 2].Value);
  WriteLn('D3 = 12.75: ', Sheet[3, 4].Value = 12.75);
  WriteLn('A2 < A3: ', Sheet[2, 1].Value < Sheet[3, 1].Value);
  WriteLn('total as integer: ', Integer(Sheet[5, 4].Value));
  WriteLn('total as text: ', string(Sheet[5, 4].Value));
  WriteLn('types: ', VarType(Sheet[2, 2].Value), ' ', VarType(Sheet[2, 4].Value), ' ',
    VarType(Sheet[5, 2].Value), ' ', VarType(Sheet[6, 1].Value));
end.
