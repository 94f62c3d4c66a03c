// An external reference lives outside the linear memory: an explicit cast
// to an ordinary pointer, or back, is refused, once per cast.  A cast
// between two ordinary pointers or two external references stays allowed.
// RUN: rm -rf %t && mkdir -p %t
// RUN: not %zek -FE%t -vq %s 2>&1 | FileCheck %s --implicit-check-not=Error
program externrefcast;
type
  PLong = ^LongInt;
var
  e, e2: WasmExternRef;
  q: Pointer;
  pl: PLong;

procedure take(x: WasmExternRef);
begin
  // CHECK: externref-pointer-cast.pp([[@LINE+1]],8) Error: (4054) Illegal type conversion: "^untyped;wasmexternref" to "Pointer"
  q := Pointer(x);
  e2 := WasmExternRef(x);
end;

procedure give;
begin
  // CHECK: externref-pointer-cast.pp([[@LINE+1]],8) Error: (4054) Illegal type conversion: "Pointer" to "^untyped;wasmexternref"
  e := WasmExternRef(q);
  pl := PLong(q);
end;

procedure store;
begin
  // A cast on the left of an assignment is reported once too.
  // CHECK: externref-pointer-cast.pp([[@LINE+1]],3) Error: (4054) Illegal type conversion: "^untyped;wasmexternref" to "Pointer"
  Pointer(e) := q;
end;

begin
end.
// CHECK: Fatal: (10026) There were 3 errors compiling module, stopping
