{$mode delphi}
{ Exact fractions as an advanced record with class operators, implicit
  conversion from Integer, and a sum of the harmonic series. }
program delphi_fraction_records;

type
  TFraction = record
  private
    FNum, FDen: Int64;
    class function Gcd(a, b: Int64): Int64; static;
    procedure Normalize;
  public
    constructor Create(num, den: Int64);
    function ToString: string;
    function ToDouble: Double;
    class operator Add(const a, b: TFraction): TFraction;
    class operator Subtract(const a, b: TFraction): TFraction;
    class operator Multiply(const a, b: TFraction): TFraction;
    class operator Divide(const a, b: TFraction): TFraction;
    class operator Equal(const a, b: TFraction): Boolean;
    class operator LessThan(const a, b: TFraction): Boolean;
    class operator Implicit(n: Integer): TFraction;
    class operator Negative(const a: TFraction): TFraction;
    property Num: Int64 read FNum;
    property Den: Int64 read FDen;
  end;

class function TFraction.Gcd(a, b: Int64): Int64;
var
  t: Int64;
begin
  if a < 0 then a := -a;
  if b < 0 then b := -b;
  while b <> 0 do
  begin
    t := a mod b;
    a := b;
    b := t;
  end;
  Result := a;
end;

procedure TFraction.Normalize;
var
  g: Int64;
begin
  if FDen < 0 then
  begin
    FNum := -FNum;
    FDen := -FDen;
  end;
  g := Gcd(FNum, FDen);
  if g > 1 then
  begin
    FNum := FNum div g;
    FDen := FDen div g;
  end;
end;

constructor TFraction.Create(num, den: Int64);
begin
  FNum := num;
  FDen := den;
  Normalize;
end;

function TFraction.ToString: string;
var
  n, d: string;
begin
  Str(FNum, n);
  if FDen = 1 then
    Exit(n);
  Str(FDen, d);
  Result := n + '/' + d;
end;

function TFraction.ToDouble: Double;
begin
  Result := FNum / FDen;
end;

class operator TFraction.Add(const a, b: TFraction): TFraction;
begin
  Result := TFraction.Create(a.FNum * b.FDen + b.FNum * a.FDen, a.FDen * b.FDen);
end;

class operator TFraction.Subtract(const a, b: TFraction): TFraction;
begin
  Result := TFraction.Create(a.FNum * b.FDen - b.FNum * a.FDen, a.FDen * b.FDen);
end;

class operator TFraction.Multiply(const a, b: TFraction): TFraction;
begin
  Result := TFraction.Create(a.FNum * b.FNum, a.FDen * b.FDen);
end;

class operator TFraction.Divide(const a, b: TFraction): TFraction;
begin
  Result := TFraction.Create(a.FNum * b.FDen, a.FDen * b.FNum);
end;

class operator TFraction.Equal(const a, b: TFraction): Boolean;
begin
  Result := (a.FNum = b.FNum) and (a.FDen = b.FDen);
end;

class operator TFraction.LessThan(const a, b: TFraction): Boolean;
begin
  Result := a.FNum * b.FDen < b.FNum * a.FDen;
end;

class operator TFraction.Implicit(n: Integer): TFraction;
begin
  Result := TFraction.Create(n, 1);
end;

class operator TFraction.Negative(const a: TFraction): TFraction;
begin
  Result := TFraction.Create(-a.FNum, a.FDen);
end;

var
  h, x, y: TFraction;
  i: Integer;

begin
  x := TFraction.Create(6, 8);
  y := TFraction.Create(-5, 12);
  Writeln(x.ToString, ' + ', y.ToString, ' = ', (x + y).ToString);
  Writeln(x.ToString, ' - ', y.ToString, ' = ', (x - y).ToString);
  Writeln(x.ToString, ' * ', y.ToString, ' = ', (x * y).ToString);
  Writeln(x.ToString, ' / ', y.ToString, ' = ', (x / y).ToString);
  Writeln('-x = ', (-x).ToString, ', x + 1 = ', (x + 1).ToString);
  Writeln('y < x: ', y < x, ', x = 3/4: ', x = TFraction.Create(3, 4));
  h := 0;
  for i := 1 to 10 do
  begin
    h := h + TFraction.Create(1, i);
    Writeln('H(', i, ') = ', h.ToString, ' ~ ', h.ToDouble: 0: 6);
  end;
end.
