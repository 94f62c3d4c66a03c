// Nothing is in the empty set: `x in []` is False and x is not evaluated,
// even when it is a call whose effects would show (here a line written and
// a counter raised), in every configuration and in TP mode.
// RUN: rm -rf %t && mkdir -p %t
// RUN: sh %S/Inputs/each-configuration.sh "%zek" "%wasi-run" %s %t/each \
// RUN:   | FileCheck %s --match-full-lines --strict-whitespace
// RUN: sh %S/Inputs/each-configuration.sh "%zek" "%wasi-run" %s %t/tp -Mtp \
// RUN:   | FileCheck %s --match-full-lines --strict-whitespace
program inemptyset;

type
  TColour = (red, green, blue);
  TColours = set of TColour;

var
  calls: LongInt;
  none: TColours;

function Pick(n: LongInt): LongInt;
begin
  writeln('called ', n);
  calls := calls + 1;
  Pick := n;
end;

function Colour(c: TColour): TColour;
begin
  writeln('colour called');
  calls := calls + 1;
  Colour := c;
end;

begin
  calls := 0;
  none := [];
  writeln(Pick(1) in [], ' ', calls);
  if Pick(2) in [] then
    writeln('never')
  else
    writeln('not in []');
  writeln(Colour(red) in [], ' ', calls);
  { a set variable that happens to be empty is a test at run time }
  writeln(Colour(green) in none, ' ', calls);
  writeln(Pick(3) in [3], ' ', calls);
end.

// CHECK:FALSE 0
// CHECK-NEXT:not in []
// CHECK-NEXT:FALSE 0
// CHECK-NEXT:colour called
// CHECK-NEXT:FALSE 1
// CHECK-NEXT:called 3
// CHECK-NEXT:TRUE 2
// CHECK-NEXT:exit code 0
