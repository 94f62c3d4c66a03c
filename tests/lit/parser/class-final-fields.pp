// With final fields switched on, "final" in a class that is not external
// gives 3316 and the section is read as final; "final" before a method
// gives 3315 as well.
// RUN: not %zek -n -Fu%rtl %s 2>&1 | FileCheck %s --implicit-check-not=Error:
{$mode objzek}
{$modeswitch finalfields}
program finalfields;
type
  TF = class
    // CHECK: class-final-fields.pp([[@LINE+1]],{{[0-9]+}}) Error: Final fields are currently only supported for external classes
    final const c = 1;
    // CHECK-NEXT: class-final-fields.pp([[@LINE+1]],{{[0-9]+}}) Error: Final fields are currently only supported for external classes
    final var x: Integer;
    // CHECK-NEXT: class-final-fields.pp([[@LINE+1]],{{[0-9]+}}) Error: Final fields are currently only supported for external classes
    final class var y: Integer;
  end;
  TG = class
    // CHECK-NEXT: class-final-fields.pp([[@LINE+2]],{{[0-9]+}}) Error: Final fields are currently only supported for external classes
    // CHECK-NEXT: class-final-fields.pp([[@LINE+1]],{{[0-9]+}}) Error: Only fields (var-sections) and constants can be final in object types
    final procedure P;
  end;
procedure TG.P; begin end;
// CHECK-NEXT: Fatal: There were 5 errors compiling module, stopping
begin
end.
