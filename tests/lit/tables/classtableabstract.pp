// Calling an abstract method through the class table ends the program with
// runtime error 211 after the output before it; so does an inherited call
// of it, and a call through a descendant that does not override it.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -Xe -FE%t -FU%t -o%t/p.wasm %s | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: sh -c '%wasi-run %t/p.wasm 2>&1; echo "exit code $?"' | FileCheck %s
// COMPILE-NOT: not implemented
// CHECK:      before 3
// CHECK-NEXT: Runtime error 211
// CHECK-NOT:  after
// CHECK:      exit code 211
{$mode objzek}
program classtableabstract;
type
  TShape = class
    function Area(scale: LongInt): LongInt; virtual; abstract;
    procedure Name; virtual; abstract;
  end;
  TSquare = class(TShape)
    function Area(scale: LongInt): LongInt; override;
  end;
function TSquare.Area(scale: LongInt): LongInt; begin Result := 3 * scale; end;
var
  s: TShape;
begin
  s := TSquare.Create;
  WriteLn('before ', s.Area(1));
  s.Name;
  WriteLn('after');
end.
