// The extended type-information directive reads its visibility sets as
// values of the system unit's TVisibilityClasses; a record declared under
// it keeps its type information, so its managed field is copied.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -Xe -FE%t -FU%t -o%t/p.wasm %s | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: %wasi-run %t/p.wasm | FileCheck %s
// COMPILE-NOT: not implemented
// CHECK: 1 2 origin
{$mode objzek}
program rttidirective;
type
  {$RTTI EXPLICIT FIELDS([vcPublic]) METHODS([]) PROPERTIES([vcPublic, vcPublished])}
  TPoint = record
    x, y: LongInt;
    name: AnsiString;
  end;
var
  p, q: TPoint;
begin
  p.x := 1; p.y := 2; p.name := 'origin';
  q := p;
  writeln(q.x, ' ', q.y, ' ', q.name);
end.
