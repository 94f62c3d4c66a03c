// In Delphi mode a published property of an enumeration with gaps is not
// published, with warning 3365, and the class compiles.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -FE%t -n -Fu%rtl -vw %s 2>&1 | FileCheck --allow-empty %s --implicit-check-not=Error:
{$mode delphi}
program publisheddelphi;
type
  TGaps = (g1 = 1, g5 = 5);
  {$M+}
  TPub = class
  private
    FG: TGaps;
  published
    // CHECK: property-published-delphi.pp([[@LINE+1]],{{[0-9]+}}) Warning: This property will not be published
    property G: TGaps read FG;
  end;
  {$M-}
// CHECK-NOT: not implemented
begin
end.
