// Resource strings in typed constants: as the value of a string constant
// (completed at start-up) and as an address, the entry of the module's
// resource-string table.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -FE%t -n -Fu%rtl %s 2>&1 | FileCheck --allow-empty %s --implicit-check-not=Error --implicit-check-not="Internal error"
// CHECK-NOT: not implemented
program resstr;
resourcestring
  rs = 'hello';
const
  s: AnsiString = rs;
  r: record a: LongInt; b: AnsiString; end = (a: 1; b: rs);
  p: Pointer = @rs;
begin
end.
