// WebAssembly reference values live only on the operand stack and in
// locals and globals: a type that would keep one in linear memory (array
// elements of every kind, a pointer's target, a file's components), an
// array constructor holding one, a variable of an enclosing routine (used
// by a nested routine or captured by an anonymous one, function results
// included) and an absolute variable over other storage are refused at
// their place.  A reference of an enclosing routine that is not used there,
// and an absolute alias of the same reference type, stay allowed.
// RUN: rm -rf %t && mkdir -p %t
// RUN: not %zek -FE%t -vq %s 2>&1 | FileCheck %s --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: test ! -e %t/reference-memory.o && test ! -e %t/reference-memory.wasm
//
// A pointer type declared before its target is refused at the end of its
// type section, where the target becomes known.
// RUN: printf 'program fwd;\ntype\n  PRef = ^TRef;\n  TRef = WasmExternRef;\nvar\n  p: PRef;\n  w: WasmExternRef;\nbegin\n  New(p);\n  p^ := w;\nend.\n' > %t/fwd.pp
// RUN: cd %t && not %zek -vq fwd.pp 2>&1 | FileCheck %s --check-prefix=FWD
// FWD: fwd.pp(3,11) Error: (4137) WebAssembly reference types cannot be stored in linear memory
// RUN: test ! -e %t/fwd.o && test ! -e %t/fwd.wasm
program reference_memory;
{$mode objzek}{$modeswitch anonymousfunctions}{$modeswitch functionreferences}

type
  TF = procedure; WasmFuncRef;
  TProc = reference to procedure;
  // A pointer type's target is known at the end of the section, and a
  // specialisation is reported at its generic's declaration.
  // CHECK-DAG: reference-memory.pp([[@LINE+1]],31) Error: (4137) WebAssembly reference types cannot be stored in linear memory
  generic TList<T> = array of T;
  // CHECK-DAG: reference-memory.pp([[@LINE+1]],28) Error: (4137) WebAssembly reference types cannot be stored in linear memory
  TStatic = array[0..1] of WasmExternRef;
  // CHECK-DAG: reference-memory.pp([[@LINE+1]],23) Error: (4137) WebAssembly reference types cannot be stored in linear memory
  TDynamic = array of TF;
  // CHECK-DAG: reference-memory.pp([[@LINE+1]],11) Error: (4137) WebAssembly reference types cannot be stored in linear memory
  PRef = ^WasmExternRef;
  // CHECK-DAG: reference-memory.pp([[@LINE+1]],19) Error: (4137) WebAssembly reference types cannot be stored in linear memory
  TRefs = file of WasmExternRef;
  // CHECK-DAG: reference-memory.pp([[@LINE+1]],20) Error: (5101) WebAssembly reference types cannot be used inside records, objects, or classes
  TRec = record w: WasmExternRef; end;
  TSpecialised = specialize TList<WasmExternRef>;

var
  i: LongInt;
  w: WasmExternRef;
  // CHECK-NOT: Error
  // CHECK: reference-memory.pp([[@LINE+1]],{{[0-9]+}}) Error: (4137) WebAssembly reference types cannot be stored in linear memory
  at_memory: WasmExternRef absolute i;
  // CHECK: reference-memory.pp([[@LINE+1]],{{[0-9]+}}) Error: (4137) WebAssembly reference types cannot be stored in linear memory
  over_reference: LongInt absolute w;
  // CHECK: reference-memory.pp([[@LINE+1]],{{[0-9]+}}) Error: (4137) WebAssembly reference types cannot be stored in linear memory
  at_address: WasmExternRef absolute $1000;
  alias: WasmExternRef absolute w;

// CHECK: reference-memory.pp([[@LINE+1]],{{[0-9]+}}) Error: (4137) WebAssembly reference types cannot be stored in linear memory
procedure open_array(a: array of WasmExternRef);
begin
end;

procedure constants(const a: array of const);
begin
end;

procedure nested;
var
  own: WasmExternRef;
  unused_there: WasmExternRef;
  procedure inner;
  begin
    // CHECK: reference-memory.pp([[@LINE+1]],{{[0-9]+}}) Error: (4138) Variable "own" of a WebAssembly reference type cannot be used by a nested or anonymous routine
    own := nil;
  end;
begin
  unused_there := nil;
  inner;
end;

procedure parameter(x: WasmExternRef);
  function inner: Boolean;
  begin
    // CHECK: reference-memory.pp([[@LINE+1]],{{[0-9]+}}) Error: (4138) Variable "x" of a WebAssembly reference type cannot be used by a nested or anonymous routine
    inner := x = nil;
  end;
begin
  inner;
end;

function result_in_nested: WasmExternRef;
  procedure inner;
  begin
    // CHECK: reference-memory.pp([[@LINE+1]],{{[0-9]+}}) Error: (4138) Variable "result" of a WebAssembly reference type cannot be used by a nested or anonymous routine
    Result := nil;
  end;
begin
  inner;
end;

procedure captured;
var
  f: TF;
  p: TProc;
begin
  f := nil;
  // CHECK: reference-memory.pp([[@LINE+1]],{{[0-9]+}}) Error: (4138) Variable "f" of a WebAssembly reference type cannot be used by a nested or anonymous routine
  p := procedure begin f := nil; end;
  p();
end;

begin
  // CHECK: reference-memory.pp([[@LINE+1]],{{[0-9]+}}) Error: (4137) WebAssembly reference types cannot be stored in linear memory
  constants([1, w]);
  alias := nil;
end.
// CHECK: Fatal: (10026) There were {{[0-9]+}} errors compiling module, stopping
// CHECK-NEXT: Fatal: (1018) Compilation aborted
