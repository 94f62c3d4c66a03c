// Type names in the headings and bodies of methods are looked up in the
// class, then in its ancestors from the nearest, then outside: a nested
// type of an ancestor is found through a class several levels down, a
// class's type hides an outer one of the same name, and outside the
// classes the outer one counts.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -FE%t -FU%t %s | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error
// RUN: %wasi-run %t/nested-type-through-ancestors.wasm | FileCheck %s --check-prefix=OUT --match-full-lines
// COMPILE-NOT: Fatal
{$mode objzek}
program nestedtypes;
type
  TSmall = Byte;
  TBase = class
  public type
    TValue = Int64;
    TSmall = Word;
  end;
  TMiddle = class(TBase)
  public type
    TMid = LongInt;
  end;
  TLower = class(TMiddle)
    function value_size: TMid;
    function small_size: TSmall;
  end;
  TLowest = class(TLower)
    function base_size: TBase.TValue;
  end;

function TLower.value_size: TMid;
var v: TMid;
begin
  value_size := SizeOf(v);
end;

function TLower.small_size: TSmall;
var v: TSmall;
begin
  small_size := SizeOf(v);
end;

function TLowest.base_size: TBase.TValue;
var v: TValue;
begin
  base_size := SizeOf(TMid) * 100 + SizeOf(TBase.TValue) * 10 + SizeOf(v);
end;

var o: TLowest;
  outer: TSmall;
begin
  o := TLowest.Create;
  writeln(o.value_size, ' ', o.small_size, ' ', o.base_size, ' ', SizeOf(outer));
  o.Free;
end.
// OUT: 4 2 488 1
