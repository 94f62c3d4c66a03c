// WebAssembly references in expressions: no instruction compares two
// references, computes with one or turns one into a number, a Boolean, a
// pointer or an instance, nor makes a funcref of a routine or calls one.
// Each such use is refused at its place, once; a cast between references
// of one kind, nil and the nil tests stay allowed.  No module is written.
// RUN: rm -rf %t && mkdir -p %t
// RUN: not %zek -FE%t -vq %s 2>&1 | FileCheck %s --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: test ! -e %t/reference-expressions.o && test ! -e %t/reference-expressions.wasm
program reference_expressions;
{$mode objzek}

type
  TF = procedure; WasmFuncRef;
  TG = procedure(x: LongInt); WasmFuncRef;
  TObjectRef = WasmExternRef;

var
  w, v: WasmExternRef;
  same: TObjectRef;
  f, h: TF;
  fg: TG;
  i: LongInt;
  q: Int64;
  b: Boolean;
  p: Pointer;
  o: TObject;

procedure untyped(var x);
begin
  // CHECK: reference-expressions.pp([[@LINE+1]],{{[0-9]+}}) Error: (4054) Illegal type conversion: "<Formal type>" to "^untyped;wasmexternref"
  w := WasmExternRef(x);
end;

procedure routine;
begin
end;

procedure operators;
begin
  // CHECK: reference-expressions.pp([[@LINE+1]],{{[0-9]+}}) Error: (3284) Operator is not overloaded: "^untyped;wasmexternref" = "^untyped;wasmexternref"
  b := w = v;
  // CHECK: reference-expressions.pp([[@LINE+1]],{{[0-9]+}}) Error: (3284) Operator is not overloaded: "^untyped;wasmexternref" <> "^untyped;wasmexternref"
  b := w <> same;
  // CHECK: reference-expressions.pp([[@LINE+1]],{{[0-9]+}}) Error: (3284) Operator is not overloaded: "^untyped;wasmexternref" + "ShortInt"
  w := w + 1;
  // CHECK: reference-expressions.pp([[@LINE+1]],{{[0-9]+}}) Error: (3284) Operator is not overloaded: "^untyped;wasmexternref" - "^untyped;wasmexternref"
  i := w - v;
  // CHECK: reference-expressions.pp([[@LINE+1]],{{[0-9]+}}) Error: (3284) Operator is not overloaded: "^untyped;wasmexternref" < "^untyped;wasmexternref"
  b := w < v;
  // CHECK: reference-expressions.pp([[@LINE+1]],{{[0-9]+}}) Error: (3284) Operator is not overloaded: "<procedure variable type of procedure;StdCall>" = "<procedure variable type of procedure;StdCall>"
  b := f = h;
  // CHECK: reference-expressions.pp([[@LINE+1]],3) Error: (4007) Ordinal expression expected
  Inc(w);
  // CHECK: reference-expressions.pp([[@LINE+1]],3) Error: (4007) Ordinal expression expected
  Dec(w, 2);
  // The nil tests, in either order, and Assigned.
  b := (w = nil) and (nil <> w) and Assigned(w) and (f <> nil) and (nil = f) and Assigned(f);
end;

procedure casts;
begin
  // CHECK: reference-expressions.pp([[@LINE+1]],{{[0-9]+}}) Error: (4054) Illegal type conversion: "^untyped;wasmexternref" to "LongInt"
  i := LongInt(w);
  // CHECK: reference-expressions.pp([[@LINE+1]],{{[0-9]+}}) Error: (4054) Illegal type conversion: "^untyped;wasmexternref" to "Int64"
  q := Int64(w);
  // CHECK: reference-expressions.pp([[@LINE+1]],{{[0-9]+}}) Error: (4054) Illegal type conversion: "^untyped;wasmexternref" to "Boolean"
  b := Boolean(w);
  // CHECK: reference-expressions.pp([[@LINE+1]],{{[0-9]+}}) Error: (4054) Illegal type conversion: "^untyped;wasmexternref" to "TObject"
  o := TObject(w);
  // CHECK: reference-expressions.pp([[@LINE+1]],{{[0-9]+}}) Error: (4054) Illegal type conversion: "^untyped;wasmexternref" to "Pointer"
  p := Pointer(w);
  // CHECK: reference-expressions.pp([[@LINE+1]],{{[0-9]+}}) Error: (4054) Illegal type conversion: "LongInt" to "^untyped;wasmexternref"
  w := WasmExternRef(i);
  // CHECK: reference-expressions.pp([[@LINE+1]],{{[0-9]+}}) Error: (4054) Illegal type conversion: "ShortInt" to "^untyped;wasmexternref"
  w := WasmExternRef(0);
  // CHECK: reference-expressions.pp([[@LINE+1]],{{[0-9]+}}) Error: (4054) Illegal type conversion: "<procedure variable type of procedure;StdCall>" to "Pointer"
  p := Pointer(f);
  // CHECK: reference-expressions.pp([[@LINE+1]],{{[0-9]+}}) Error: (4054) Illegal type conversion: "Pointer" to "<procedure variable type of procedure;StdCall>"
  f := TF(p);
  // CHECK: reference-expressions.pp([[@LINE+1]],{{[0-9]+}}) Error: (4054) Illegal type conversion: "^untyped;wasmexternref" to "<procedure variable type of procedure;StdCall>"
  f := TF(w);
  // Between references of one kind, and from nil.
  same := TObjectRef(w);
  w := WasmExternRef(nil);
  fg := TG(f);
end;

procedure funcrefs;
begin
  // CHECK: reference-expressions.pp([[@LINE+1]],8) Error: (4142) A routine cannot be converted to a WebAssembly funcref
  f := @routine;
  // CHECK: reference-expressions.pp([[@LINE+1]],{{[0-9]+}}) Error: (4141) A WebAssembly funcref cannot be called
  f();
  // CHECK: reference-expressions.pp([[@LINE+1]],{{[0-9]+}}) Error: (4141) A WebAssembly funcref cannot be called
  fg(5);
  // CHECK: reference-expressions.pp([[@LINE+1]],9) Error: (4140) Cannot take the address of a WebAssembly funcref
  p := @f;
  // CHECK: reference-expressions.pp([[@LINE+1]],9) Error: (4132) Cannot take the address of a WebAssembly externref
  p := @w;
end;

begin
end.
// CHECK: Fatal: (10026) There were 24 errors compiling module, stopping
// CHECK-NEXT: Fatal: (1018) Compilation aborted
