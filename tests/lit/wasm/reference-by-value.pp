// WebAssembly reference values live only on the operand stack and in
// locals and globals: an externref passed to an untyped var or const
// parameter is refused at the call (3366), as is taking its address
// (4132); by value and as a typed const it is accepted.
// RUN: not %zek -vq %s 2>&1 | FileCheck %s --implicit-check-not=Error
program refs;

procedure byvar(var x); begin end;
procedure byconst(const x); begin end;
procedure byvalue(x: WasmExternRef); begin end;
procedure bytypedconst(const x: WasmExternRef); begin end;

procedure r;
var
  e: WasmExternRef;
  p: Pointer;
begin
  e := nil;
  byvalue(e);
  bytypedconst(e);
// CHECK: reference-by-value.pp(22,{{[0-9]+}}) Error: (3366) WebAssembly reference types can only be passed by value
  byvar(e);
// CHECK: reference-by-value.pp(24,{{[0-9]+}}) Error: (3366) WebAssembly reference types can only be passed by value
  byconst(e);
// CHECK: reference-by-value.pp(26,9) Error: (4132) Cannot take the address of a WebAssembly externref
  p := @e;
end;

begin
  r;
end.
