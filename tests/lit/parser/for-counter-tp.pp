// In TP mode a record field and a typed constant may count a loop, and the
// counter is not protected inside the body.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -FE%t -vq %s 2>&1 | FileCheck --allow-empty %s --implicit-check-not=Error
// CHECK-NOT: not implemented
{$mode tp}
program fortp;
type TR = record a: Integer end;
const tc: Integer = 0;
var r: TR; i: Integer;
begin
  for r.a := 1 to 2 do ;
  for tc := 1 to 2 do ;
  for i := 1 to 2 do i := 3;
end.
