// Variables of the section "WebAssembly.Global" are WebAssembly globals:
// only a type one value type holds fits (32- and 64-bit integers,
// pointers, Single, Double, references), a global starts as zero, and it
// has no address, so neither @, Addr, an absolute variable of another
// value type nor a var, out, constref or untyped argument can reach it.
// Each is an error at its place; a value or const argument, Inc and Dec,
// arithmetic and an absolute alias of the same value type work (see
// reference-types-run.test).  No module is written.
// RUN: rm -rf %t && mkdir -p %t
// RUN: not %zek -FE%t -vq %s 2>&1 | FileCheck %s --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: test ! -e %t/webassembly-global-errors.o && test ! -e %t/webassembly-global-errors.wasm
//
// An unknown type is reported once, as an unknown identifier.
// RUN: printf "program unknown;\nvar\n  g: nosuchtype section 'WebAssembly.Global';\nbegin\nend.\n" > %t/unknown.pp
// RUN: cd %t && not %zek -vq unknown.pp 2>&1 | FileCheck %s --check-prefix=UNKNOWN --implicit-check-not=Error
// UNKNOWN: unknown.pp(3,6) Error: (5000) Identifier not found "nosuchtype"
program webassembly_global_errors;
{$mode objzek}

type
  TEnum = (one, two);
  TRec = record a: LongInt; end;

var
  // CHECK: webassembly-global-errors.pp([[@LINE+1]],3) Error: (4136) Type "Boolean" cannot be used for a WebAssembly global: only 32- and 64-bit integers, pointers, Single, Double and WebAssembly reference types can
  b: Boolean section 'WebAssembly.Global';
  // CHECK: webassembly-global-errors.pp([[@LINE+1]],3) Error: (4136) Type "AnsiChar" cannot be used
  c: AnsiChar section 'WebAssembly.Global';
  // CHECK: webassembly-global-errors.pp([[@LINE+1]],3) Error: (4136) Type "TEnum" cannot be used
  e: TEnum section 'WebAssembly.Global';
  // CHECK: webassembly-global-errors.pp([[@LINE+1]],3) Error: (4136) Type "ShortString" cannot be used
  s: ShortString section 'WebAssembly.Global';
  // CHECK: webassembly-global-errors.pp([[@LINE+1]],3) Error: (4136) Type "TRec" cannot be used
  r: TRec section 'WebAssembly.Global';
  // CHECK: webassembly-global-errors.pp([[@LINE+1]],3) Error: (4136) Type "Array[0..1] Of LongInt" cannot be used
  a: array[0..1] of LongInt section 'WebAssembly.Global';
  // CHECK: webassembly-global-errors.pp([[@LINE+1]],3) Error: (4136) Type "TObject" cannot be used
  o: TObject section 'WebAssembly.Global';
  g: LongInt section 'WebAssembly.Global';
  // CHECK: webassembly-global-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: (4139) Cannot take the address of WebAssembly global "g"
  over: Single absolute g;

const
  // CHECK: webassembly-global-errors.pp([[@LINE+1]],3) Error: (4143) A WebAssembly global cannot be given an initial value
  initialised: LongInt = 5; section 'WebAssembly.Global';
  // CHECK: webassembly-global-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: (4139) Cannot take the address of WebAssembly global "g"
  address: Pointer = @g;

procedure by_var(var v: LongInt); begin end;
procedure by_out(out v: LongInt); begin v := 0; end;
procedure by_constref(constref v: LongInt); begin end;
procedure untyped(const v); begin end;
procedure by_value(v: LongInt); begin end;
procedure by_const(const v: LongInt); begin end;

var
  p: Pointer;
begin
  // CHECK: webassembly-global-errors.pp([[@LINE+1]],9) Error: (4139) Cannot take the address of WebAssembly global "g"
  p := @g;
  // CHECK: webassembly-global-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: (4139) Cannot take the address of WebAssembly global "g"
  p := Addr(g);
  // CHECK: webassembly-global-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: (4139) Cannot take the address of WebAssembly global "g"
  by_var(g);
  // CHECK: webassembly-global-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: (4139) Cannot take the address of WebAssembly global "g"
  by_out(g);
  // CHECK: webassembly-global-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: (4139) Cannot take the address of WebAssembly global "g"
  by_constref(g);
  // CHECK: webassembly-global-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: (4139) Cannot take the address of WebAssembly global "g"
  untyped(g);
  // CHECK: webassembly-global-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: (4139) Cannot take the address of WebAssembly global "g"
  ReadLn(g);
  by_value(g);
  by_const(g);
end.
// CHECK: Fatal: (10026) There were {{[0-9]+}} errors compiling module, stopping
// CHECK-NEXT: Fatal: (1018) Compilation aborted
