// An anonymous routine that uses Self becomes a method of the instance
// when it is assigned to a method pointer: its body reads its own Self.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -FE%t -vq %s 2>&1 | FileCheck --allow-empty %s --implicit-check-not=Error --implicit-check-not=Fatal
// CHECK-NOT: not implemented
{$mode objzek}{$modeswitch anonymousfunctions}
program anonself;
type
  TObj = class
    x: LongInt;
    procedure m;
  end;
procedure TObj.m;
var
  pr: procedure of object;
begin
  pr := procedure begin x := 1; end;
  pr := procedure begin Self.x := x + 1; end;
end;
begin
end.
