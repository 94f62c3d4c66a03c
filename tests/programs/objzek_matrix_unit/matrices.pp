{$mode objzek}{$H+}
{ Small integer matrices with overloaded operators.  An operation on
  matrices of the wrong shapes raises EDimension; the unit counts the
  operations it was asked for and reports them when the program ends. }
unit matrices;

interface

const
  MaxDim = 3;

type
  TMatrix = record
    Rows, Cols: integer;
    Cells: array[1..MaxDim, 1..MaxDim] of Int64;
  end;

  EDimension = class
  private
    FText: string;
  public
    constructor Create(const text: string);
    property Text: string read FText;
  end;

var
  OpCount: integer;

function Make(rows, cols: integer; const values: array of Int64): TMatrix;
function Identity(n: integer): TMatrix;
function Transpose(const a: TMatrix): TMatrix;
function Power(const a: TMatrix; n: integer): TMatrix;
procedure Print(const title: string; const m: TMatrix);

operator + (const a, b: TMatrix) r: TMatrix;
operator * (const a, b: TMatrix) r: TMatrix;
operator * (k: Int64; const a: TMatrix) r: TMatrix;
operator = (const a, b: TMatrix) r: boolean;

implementation

constructor EDimension.Create(const text: string);
begin
  inherited Create;
  FText := text;
end;

function Dims(const a: TMatrix): string;
var
  r, c: string;
begin
  str(a.Rows, r);
  str(a.Cols, c);
  result := r + 'x' + c;
end;

function Make(rows, cols: integer; const values: array of Int64): TMatrix;
var
  i, j: integer;
begin
  result.Rows := rows;
  result.Cols := cols;
  for i := 1 to rows do
    for j := 1 to cols do
      result.Cells[i, j] := values[(i - 1) * cols + j - 1];
end;

function Identity(n: integer): TMatrix;
var
  i, j: integer;
begin
  result.Rows := n;
  result.Cols := n;
  for i := 1 to n do
    for j := 1 to n do
      result.Cells[i, j] := ord(i = j);
end;

function Transpose(const a: TMatrix): TMatrix;
var
  i, j: integer;
begin
  result.Rows := a.Cols;
  result.Cols := a.Rows;
  for i := 1 to a.Rows do
    for j := 1 to a.Cols do
      result.Cells[j, i] := a.Cells[i, j];
end;

function Power(const a: TMatrix; n: integer): TMatrix;
var
  base: TMatrix;
begin
  result := Identity(a.Rows);
  base := a;
  while n > 0 do
  begin
    if odd(n) then
      result := result * base;
    base := base * base;
    n := n div 2;
  end;
end;

procedure Print(const title: string; const m: TMatrix);
var
  i, j: integer;
begin
  writeln(title, ' (', Dims(m), ')');
  for i := 1 to m.Rows do
  begin
    write('  ');
    for j := 1 to m.Cols do
      write(m.Cells[i, j]:6);
    writeln;
  end;
end;

operator + (const a, b: TMatrix) r: TMatrix;
var
  i, j: integer;
begin
  inc(OpCount);
  if (a.Rows <> b.Rows) or (a.Cols <> b.Cols) then
    raise EDimension.Create('cannot add ' + Dims(a) + ' and ' + Dims(b));
  r.Rows := a.Rows;
  r.Cols := a.Cols;
  for i := 1 to a.Rows do
    for j := 1 to a.Cols do
      r.Cells[i, j] := a.Cells[i, j] + b.Cells[i, j];
end;

operator * (const a, b: TMatrix) r: TMatrix;
var
  i, j, k: integer;
  sum: Int64;
begin
  inc(OpCount);
  if a.Cols <> b.Rows then
    raise EDimension.Create('cannot multiply ' + Dims(a) + ' by ' + Dims(b));
  r.Rows := a.Rows;
  r.Cols := b.Cols;
  for i := 1 to a.Rows do
    for j := 1 to b.Cols do
    begin
      sum := 0;
      for k := 1 to a.Cols do
        sum := sum + a.Cells[i, k] * b.Cells[k, j];
      r.Cells[i, j] := sum;
    end;
end;

operator * (k: Int64; const a: TMatrix) r: TMatrix;
var
  i, j: integer;
begin
  inc(OpCount);
  r := a;
  for i := 1 to a.Rows do
    for j := 1 to a.Cols do
      r.Cells[i, j] := k * a.Cells[i, j];
end;

operator = (const a, b: TMatrix) r: boolean;
var
  i, j: integer;
begin
  r := (a.Rows = b.Rows) and (a.Cols = b.Cols);
  if r then
    for i := 1 to a.Rows do
      for j := 1 to a.Cols do
        if a.Cells[i, j] <> b.Cells[i, j] then
          r := false;
end;

initialization
  OpCount := 0;
finalization
  writeln('matrices: ', OpCount, ' operations done');
end.
