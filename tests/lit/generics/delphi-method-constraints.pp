// Delphi mode: a generic method or routine declares constraints on its
// own parameters (class, constructor, a class type, an interface); the
// implementation names the parameters without them.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -FE%t -FU%t -o%t/p.wasm %s 2>&1 | FileCheck %s --check-prefix=COMPILE --allow-empty
// RUN: %wasi-run %t/p.wasm | FileCheck %s --match-full-lines
// COMPILE-NOT: Error
// Repeating the constraint in a method's implementation is still refused:
// the heading then matches no declaration.
// RUN: sed -e 's/^class function TFactory.Make<T>: T;/class function TFactory.Make<T: class, constructor>: T;/' %s > %t/again.pp
// RUN: not %zek -FE%t -FU%t %t/again.pp 2>&1 | FileCheck %s --check-prefix=AGAIN
// AGAIN: again.pp({{[0-9]+}},25) Error: Function header doesn't match any method of this class "class Make:T;"
program delphimethodconstraints;
{$mode delphi}
type
  TThing = class
    Tag: Integer;
    constructor Create;
  end;
  TOther = class(TThing)
    constructor Create;
  end;
  TFactory = class
    class function Make<T: class, constructor>: T;
    class function Tagged<T: TThing, constructor>(tag: Integer): T;
  end;

function Larger<T: TThing>(a, b: T): T;
begin
  if a.Tag >= b.Tag then Result := a else Result := b;
end;

constructor TThing.Create;
begin
  Tag := 1;
end;

constructor TOther.Create;
begin
  Tag := 2;
end;

class function TFactory.Make<T>: T;
begin
  Result := T.Create;
end;

class function TFactory.Tagged<T>(tag: Integer): T;
begin
  Result := T.Create;
  Result.Tag := Result.Tag * 100 + tag;
end;

var
  a, b: TThing;
  o: TOther;
begin
  a := TFactory.Make<TThing>;
  o := TFactory.Make<TOther>;
  writeln(a.ClassName, ' ', a.Tag);
  writeln(o.ClassName, ' ', o.Tag);
  b := TFactory.Tagged<TOther>(7);
  writeln(b.ClassName, ' ', b.Tag);
  writeln(Larger<TThing>(a, b).Tag);
  a.Free;
  b.Free;
  o.Free;
end.
// CHECK:      TThing 1
// CHECK-NEXT: TOther 2
// CHECK-NEXT: TOther 207
// CHECK-NEXT: 207
