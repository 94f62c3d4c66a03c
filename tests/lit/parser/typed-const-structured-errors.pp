// The faults of array, bit-packed array and GUID typed constants: each is
// reported with its number, and the compile fails.
// RUN: not %zek -n -Fu%rtl -vq %s 2>&1 | FileCheck %s
program structerrors;
type
  TSmall = 0..7;
  TPacked = bitpacked array[0..3] of TSmall;
const
  // CHECK: typed-const-structured-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: (3285) Expected another 1 array elements
  a: array[1..3] of Byte = (1, 2);
  // CHECK: typed-const-structured-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: (3142) String length is larger than array of char length
  c: array[0..4] of AnsiChar = 'abcdef';
  // CHECK: typed-const-structured-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: (4109) Range check error while evaluating constants (9 must be between 0 and 7)
  p: TPacked = (1, 9, 3, 4);
  // CHECK: typed-const-structured-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: (3165) Improper GUID syntax
  g: TGUID = '{1234-not-a-guid}';
  // CHECK-NOT: Internal error
  // CHECK: Fatal: (10026) There were 4 errors compiling module, stopping
begin
end.
