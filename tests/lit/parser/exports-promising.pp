// A library's exports clause: plain entries compile, and a routine
// exported as promising (first when neither FIRST nor LAST is given) gets a
// generated wrapper "__zek_wasm_promising_first_" or "_last_" + its name
// that takes the suspender, stores it and calls the routine.  The wrapper
// is exported under the export name (here not one the routine has too),
// and the module written is valid.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -FE%t -n -vd -Fu%rtl %s 2>&1 | FileCheck --allow-empty %s --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: wasm-validate %t/exports-promising.wasm
// RUN: wasm-objdump -x -j Export %t/exports-promising.wasm | FileCheck %s --check-prefix=EXPORTS
library promising;

procedure f;
begin
end;

function g(a: LongInt; var b: Byte): LongInt;
begin
  g := a + b;
end;

var
  v: LongInt;

exports
  f, g index 3 name 'gee' resident, v, f name 'c',
  f name 'fp' promising, g promising first, g name 'gl' promising last;
// CHECK: Parsing internally generated code: procedure __zek_wasm_promising_first_f(__zek_wasm_susp: WasmExternRef); begin __zek_wasm_suspender:=__zek_wasm_susp;{{.?}}promising.f(); end;
// CHECK: Parsing internally generated code: function __zek_wasm_promising_first_g(__zek_wasm_susp: WasmExternRef;a:system.LongInt;var b:system.Byte): system.LongInt; begin __zek_wasm_suspender:=__zek_wasm_susp; result:={{.?}}promising.g(&a,&b); end;
// CHECK: Parsing internally generated code: function __zek_wasm_promising_last_g(a:system.LongInt;var b:system.Byte;__zek_wasm_susp: WasmExternRef): system.LongInt; begin __zek_wasm_suspender:=__zek_wasm_susp; result:={{.?}}promising.g(&a,&b); end;
// EXPORTS-DAG: -> "f"
// EXPORTS-DAG: -> "gee"
// EXPORTS-DAG: -> "c"
// EXPORTS-DAG: <{{.*}}__ZEK_WASM_PROMISING_FIRST_F{{.*}}> -> "fp"
// EXPORTS-DAG: <{{.*}}__ZEK_WASM_PROMISING_FIRST_G{{.*}}> -> "g"
// EXPORTS-DAG: <{{.*}}__ZEK_WASM_PROMISING_LAST_G{{.*}}> -> "gl"

begin
end.
// CHECK-NOT: not implemented
