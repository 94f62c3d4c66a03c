// A record constructor called as an expression builds the record in the
// caller's storage through its self parameter and gives no value of its
// own: assigned, as an argument, in a with, into a field, an array element
// or a function result, with managed fields, in a generic record and in a
// helper of a non-record type.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -FE%t -FU%t -o%t/p.wasm %s
// RUN: wasm-validate %t/p.wasm
// RUN: %wasi-run %t/p.wasm | FileCheck %s
program recordctors;
{$mode delphi}
type
  TPoint = record
    X, Y: Integer;
    constructor Create(AX, AY: Integer);
  end;
  TNamed = record
    Name: string;
    N: Integer;
    constructor Create(const AName: string; AN: Integer);
  end;
  TPair<K, V> = record
    Key: K;
    Value: V;
    constructor Create(AKey: K; AValue: V);
  end;
  THolder = record
    P: TPoint;
  end;
  TIntHelper = record helper for Integer
    constructor Create(A, B: Integer);
  end;
constructor TPoint.Create(AX, AY: Integer);
begin
  X := AX; Y := AY;
end;
constructor TNamed.Create(const AName: string; AN: Integer);
begin
  Name := AName; N := AN;
end;
constructor TPair<K, V>.Create(AKey: K; AValue: V);
begin
  Key := AKey; Value := AValue;
end;
constructor TIntHelper.Create(A, B: Integer);
begin
  Self := A * B;
end;
function Sum(const P: TPoint): Integer;
begin
  Result := P.X + P.Y;
end;
function Make(I: Integer): TPoint;
begin
  Result := TPoint.Create(I, I * 2);
end;
var
  p: TPoint;
  h: THolder;
  a: array[0..2] of TPoint;
  n: TNamed;
  pr: TPair<string, Integer>;
  i: Integer;
begin
  p := TPoint.Create(3, 4);
  writeln(p.X, ' ', p.Y);
// CHECK: 3 4
  writeln(Sum(TPoint.Create(5, 6)));
// CHECK-NEXT: 11
  with TPoint.Create(7, 8) do writeln(X, ' ', Y);
// CHECK-NEXT: 7 8
  h.P := TPoint.Create(9, 10);
  writeln(h.P.X, ' ', h.P.Y);
// CHECK-NEXT: 9 10
  for i := 0 to 2 do a[i] := TPoint.Create(i, i + 100);
  writeln(a[0].X, ' ', a[2].X, ' ', a[2].Y);
// CHECK-NEXT: 0 2 102
  n := TNamed.Create('abc' + Copy('123', 1, 1), 42);
  writeln(n.Name, ' ', n.N);
// CHECK-NEXT: abc1 42
  n := TNamed.Create('second', 43);
  writeln(n.Name, ' ', n.N);
// CHECK-NEXT: second 43
  pr := TPair<string, Integer>.Create('key', 7);
  writeln(pr.Key, ' ', pr.Value);
// CHECK-NEXT: key 7
  writeln(Make(4).Y);
// CHECK-NEXT: 8
  writeln(TPoint.Create(11, 12).Y);
// CHECK-NEXT: 12
  p.Create(13, 14);
  writeln(p.X, ' ', p.Y);
// CHECK-NEXT: 13 14
  i := Integer.Create(6, 7);
  writeln(i);
// CHECK-NEXT: 42
end.
