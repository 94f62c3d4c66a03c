program protusererrors;
{$mode objzek}
uses protbase;
type
  TDesc = class(TProtBase)
  end;
  TOther = class
    function Peek(B: TProtBase): LongInt;
  end;

function TOther.Peek(B: TProtBase): LongInt;
begin
  // CHECK: protuser-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: Identifier idents no member "Hidden"
  Result := B.Hidden;
end;

var
  D: TDesc;
  B: TProtBase;
begin
  D := TDesc.Create;
  B := D;
  // CHECK-NEXT: protuser-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: Identifier idents no member "StrictOne"
  writeln(D.StrictOne);
  // CHECK-NEXT: protuser-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: Identifier idents no member "Hidden"
  writeln(B.Hidden);
  // CHECK-NEXT: protuser-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: Identifier idents no member "Make"
  writeln(TProtBase.Make);
  // Only the public overload is a candidate through the base type.
  // CHECK-NEXT: protuser-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: Incompatible type for arg no. 1: Got "ShortInt", expected "ShortString"
  writeln(B.Over(1));
end.
