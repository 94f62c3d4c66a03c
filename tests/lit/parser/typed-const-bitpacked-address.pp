// The address of an element of a bit-packed array is no typed constant:
// an element of whole bytes is refused by the data builder with 3222, a
// smaller element gives 3221 once, without a second message about the
// value.
// RUN: not %zek -n -Fu%rtl %s 2>&1 | FileCheck %s --implicit-check-not=Error --implicit-check-not="Internal error"
program bitaddr;
var
  b: bitpacked array[0..7] of Byte;
  w: bitpacked array[1..4] of Int64;
  n: bitpacked array[0..7] of 0..15;
const
  // CHECK: typed-const-bitpacked-address.pp([[@LINE+1]],22) Error: Dynamic arrays cannot be packed
  cb: Pointer = @b[3];
  // CHECK: typed-const-bitpacked-address.pp([[@LINE+1]],21) Error: Dynamic arrays cannot be packed
  cw: ^Int64 = @w[2];
  // CHECK: typed-const-bitpacked-address.pp([[@LINE+1]],19) Error: The address cannot be taken of bit packed array elements and record fields
  cn: Pointer = @n[2];
begin
end.
