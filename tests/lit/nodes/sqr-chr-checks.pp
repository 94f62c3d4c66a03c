// Under -Co the square of an integer is checked as the product is (runtime
// error 215), its argument evaluated once; under -Cr Chr checks that the
// code is a byte (runtime error 201), and a constant code out of range is
// refused.  Without the checks both wrap as before.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -dSQR -FE%t -FU%t -o%t/sqr.wasm %s | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: %wasi-run %t/sqr.wasm | FileCheck %s --check-prefix=SQR --match-full-lines
// RUN: %zek -Co -dSQR -FE%t -FU%t -o%t/sqrco.wasm %s | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: sh -c '%wasi-run %t/sqrco.wasm 2>%t/sqrco.err; echo "exit code $?"' | FileCheck %s --check-prefix=SQRCO --match-full-lines
// RUN: FileCheck %s --check-prefix=ERR215 --match-full-lines < %t/sqrco.err
// RUN: %zek -dCHR -FE%t -FU%t -o%t/chr.wasm %s | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: %wasi-run %t/chr.wasm | FileCheck %s --check-prefix=CHR --match-full-lines
// RUN: %zek -Cr -dCHR -FE%t -FU%t -o%t/chrcr.wasm %s | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: sh -c '%wasi-run %t/chrcr.wasm 2>%t/chrcr.err; echo "exit code $?"' | FileCheck %s --check-prefix=CHRCR --match-full-lines
// RUN: FileCheck %s --check-prefix=ERR201 --match-full-lines < %t/chrcr.err
// RUN: not %zek -Cr -dCHRCONST -FE%t -FU%t -o%t/chrconst.wasm %s | FileCheck %s --check-prefix=CHRCONST
// COMPILE-NOT: not implemented
{$mode objzek}
program sqrchrchecks;

var
  k, calls: LongInt;
  big: Int64;
  c: Char;

function Next: LongInt;
begin
  calls := calls + 1;
  Next := calls + 2;
end;

begin
{$ifdef SQR}
  calls := 0;
  writeln('once ', Sqr(Next), ' ', calls);
  big := 3037000499;
  writeln('int64 ', Sqr(big));
  k := 46340;
  writeln('largest ', Sqr(k));
  k := 65536;
  writeln('wrapped ', Sqr(k));
{$endif}
{$ifdef CHR}
  k := 255;
  writeln('top ', Ord(Chr(k)));
  k := 300;
  c := Chr(k);
  writeln('wrapped ', Ord(c));
{$endif}
{$ifdef CHRCONST}
  c := Chr(300);
{$endif}
end.
// SQR:      once 9 1
// SQR-NEXT: int64 9223372030926249001
// SQR-NEXT: largest 2147395600
// SQR-NEXT: wrapped 0
// SQRCO:      once 9 1
// SQRCO-NEXT: int64 9223372030926249001
// SQRCO-NEXT: largest 2147395600
// SQRCO-NEXT: wrapped exit code 215
// ERR215: Runtime error 215
// CHR:      top 255
// CHR-NEXT: wrapped 44
// CHRCR:      top 255
// CHRCR-NEXT: exit code 201
// ERR201: Runtime error 201
// CHRCONST: Error: {{.*}}300 must be between 0 and 255
