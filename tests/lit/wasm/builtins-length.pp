// Length and High read the header before the data of a string or dynamic
// array, and give 0 and -1 for nil without touching memory; a widestring's
// field counts bytes, a dynamic array's holds the high bound.  The arrays
// are laid over a pointer (absolute) so that the program needs no heap.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -Xe -FE%t -FU%t -o%t/p.wasm %s
// RUN: %wasi-run %t/p.wasm | FileCheck %s
program builtinslength;
type
  TLongs = array of LongInt;
  TQuads = array of Int64;
const
  ca: AnsiString = 'constant text';
  cu: UnicodeString = 'wide';
  cw: WideString = 'widestr';
  empty: AnsiString = '';
var
  raw: Pointer;
  longs: TLongs absolute raw;
  quads: TQuads absolute raw;
  ss: ShortString;
  header: array[0..3] of LongInt;
begin
  raw := nil;
  // CHECK: nil: 0 -1 0 -1
  writeln('nil: ', Length(longs), ' ', High(longs), ' ', Length(quads), ' ', High(quads));
  ss := 'hello';
  // CHECK-NEXT: short: 5
  writeln('short: ', Length(ss));
  // CHECK-NEXT: constants: 13 4 7 0
  writeln('constants: ', Length(ca), ' ', Length(cu), ' ', Length(cw), ' ', Length(empty));
  // A header with the high bound 9 just before the data.
  header[0] := 1;
  header[1] := 9;
  raw := @header[2];
  // CHECK-NEXT: array: 10 9
  writeln('array: ', Length(longs), ' ', High(longs));
end.
