// A routine imported as SUSPENDING is not imported itself: an import named
// "__zek_wasm_suspending_" + its name takes the host's suspender first or
// last, and the routine gets a body that passes __zek_wasm_suspender to it
// and restores it afterwards.  The module and import names are read back
// unchanged, a quote in either included; open arrays, arrays of const and
// untyped parameters are declared as written.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -FE%t -n -vd -Fu%rtl %s 2>&1 | FileCheck --allow-empty %s --implicit-check-not=Error --implicit-check-not=Fatal
{$mode objzek}
program suspending;
type
  TSmall = type LongInt;

procedure s; external 'env' name 'g' suspending last;
// CHECK: Parsing internally generated code: procedure __zek_wasm_suspending_s(__zek_wasm_susp: WasmExternRef); external 'env' name 'g';
// CHECK: Parsing internally generated code: procedure s;var __zek_wasm_suspender_copy:WasmExternRef; begin __zek_wasm_suspender_copy:=__zek_wasm_suspender; __zek_wasm_suspending_s(__zek_wasm_suspender_copy); __zek_wasm_suspender:=__zek_wasm_suspender_copy; end;

procedure q; external 'e''nv' name 'a''b' suspending;
// CHECK: Parsing internally generated code: procedure __zek_wasm_suspending_q(__zek_wasm_susp: WasmExternRef); external 'e''nv' name 'a''b';

function f(a: TSmall; var b: Byte): TSmall; external 'env' suspending last;
// CHECK: Parsing internally generated code: function __zek_wasm_suspending_f(a:suspending.TSmall;var b:system.Byte;__zek_wasm_susp: WasmExternRef): suspending.TSmall; external 'env' name 'f';
// CHECK: result:=__zek_wasm_suspending_f(&a,&b,__zek_wasm_suspender_copy);

function h(a: TSmall): TSmall; external 'env' name 'hh' suspending first;
// CHECK: Parsing internally generated code: function __zek_wasm_suspending_h(__zek_wasm_susp: WasmExternRef;a:suspending.TSmall): suspending.TSmall; external 'env' name 'hh';
// CHECK: result:=__zek_wasm_suspending_h(__zek_wasm_suspender_copy,&a);

procedure arrays(const a: array of Byte; var x; const c: array of const); external 'env' suspending;
// CHECK: Parsing internally generated code: procedure __zek_wasm_suspending_arrays(__zek_wasm_susp: WasmExternRef;const a:Array of system.Byte;var x;const c:Array Of Const); external 'env' name 'arrays';
// CHECK: __zek_wasm_suspending_arrays(__zek_wasm_suspender_copy,&a,&x,&c);

var
  b: Byte;
begin
  s;
  q;
  b := 1;
  f(h(2), b);
end.
// CHECK-NOT: not implemented
