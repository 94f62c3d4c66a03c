// objzek: inside a generic class, the bare name of the generic denotes it
// in a nested class (and a class nested twice) as in the generic itself;
// each specialisation gets its own.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -FE%t -FU%t -o%t/p.wasm %s 2>&1 | FileCheck %s --check-prefix=COMPILE --allow-empty
// RUN: %wasi-run %t/p.wasm | FileCheck %s --match-full-lines
// COMPILE-NOT: Error
program nestedbarename;
{$mode objzek}
type
  generic TBox<T> = class
  public
    Value: T;
    Next: TBox;
  public type
    TViewer = class
      Owner: TBox;
      function Show: T;
    public type
      TDeep = class
        Box: TBox;
        function Twice: TBox;
      end;
    end;
  end;

function TBox.TViewer.Show: T;
begin
  Result := Owner.Value;
end;

function TBox.TViewer.TDeep.Twice: TBox;
begin
  Result := Box.Next;
end;

type
  TIntBox = specialize TBox<Integer>;
  TStrBox = specialize TBox<string>;
var
  ib, ib2: TIntBox;
  sb: TStrBox;
  iv: TIntBox.TViewer;
  sv: TStrBox.TViewer;
  d: TIntBox.TViewer.TDeep;
begin
  ib := TIntBox.Create; ib.Value := 42;
  ib2 := TIntBox.Create; ib2.Value := 7; ib.Next := ib2;
  sb := TStrBox.Create; sb.Value := 'boxed';
  iv := TIntBox.TViewer.Create; iv.Owner := ib;
  sv := TStrBox.TViewer.Create; sv.Owner := sb;
  d := TIntBox.TViewer.TDeep.Create; d.Box := ib;
  writeln(iv.Show);
  writeln(sv.Show);
  writeln(d.Twice.Value);
  d.Free; sv.Free; iv.Free; sb.Free; ib2.Free; ib.Free;
end.
// CHECK:      42
// CHECK-NEXT: boxed
// CHECK-NEXT: 7
