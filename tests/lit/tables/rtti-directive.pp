// The extended type-information directive reads its visibility sets as
// values of the system unit's TVisibilityClasses; a record declared under
// it keeps its type information, so its managed field is copied.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -FE%t -FU%t %s | FileCheck %s --check-prefix=COMPILE --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: %link-rtl -o %t/p.wasm %t/rtti-directive.o
// RUN: %wasi-run %t/p.wasm | FileCheck %s
// COMPILE: Linking is not implemented yet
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
