// The errors of plain records and their variant parts; each is reported
// and the declarations after it are still read.
// RUN: not %zek %s 2>&1 | FileCheck %s
program errors;
type
  // CHECK: record-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: Data types which require initialization/finalization cannot be used in variant records
  S = record k: Byte; case b: Byte of 0: (x: AnsiString) end;
  // CHECK-NEXT: record-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: Ordinal expression expected
  Q = record case Int64 of 1: (a: Byte) end;
  // CHECK-NEXT: record-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: Illegal alignment directive
  A3 = record a: Byte; end align 3;
  // CHECK-NEXT: record-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: Illegal alignment directive
  A128 = record a: Byte; end align 128;
  // CHECK-NEXT: record-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: Type "TR" is not completely defined
  TR = record next: TR; end;
  // CHECK-NEXT: record-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: Elements of packed arrays cannot be of a type which need to be initialised
  BPS = bitpacked record s: AnsiString; end;
  // CHECK-NEXT: record-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: Duplicate identifier "a"
  D = record a: Byte; case Byte of 1: (a: Word) end;
  // CHECK-NEXT: record-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: Illegal expression
  L = record case Byte of 1: (a: Byte); TR: (b: Byte) end;
// The tag field is placed before the union even after 3151.
{$if sizeof(S) <> 8}{$error S}{$endif}
// CHECK-NEXT: Fatal: There were 8 errors compiling module, stopping
begin
end.
