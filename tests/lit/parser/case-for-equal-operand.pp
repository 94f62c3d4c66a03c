// A case selector and the bounds of a for loop are whole expressions: "="
// compares there as it does in any other expression, like "<" and "in".
// The same program in the default, Delphi and ISO modes.
// RUN: rm -rf %t && mkdir -p %t
// RUN: sh -c 'for m in zek delphi iso; do { echo "{\$mode $m}"; cat %s; } > %t/m_$m.pp; done'
// RUN: sh -c 'for m in zek delphi iso; do %zek -vq -FE%t %t/m_$m.pp || echo "$m failed"; done' \
// RUN:   | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal --implicit-check-not=failed
// RUN: %wasi-run %t/m_zek.wasm | FileCheck %s --match-full-lines
// RUN: %wasi-run %t/m_delphi.wasm | FileCheck %s --match-full-lines
// RUN: %wasi-run %t/m_iso.wasm | FileCheck %s --match-full-lines
// COMPILE-NOT: not implemented
// CHECK:      one
// CHECK-NEXT: small
// CHECK-NEXT: FALSE
// CHECK-NEXT: TRUE
// CHECK-NEXT: down TRUE
// CHECK-NEXT: down FALSE
// CHECK-NEXT: range 1 2
program caseequal(output);
var
  i, j: integer;
  b: boolean;
begin
  i := 1;
  case i = 1 of
    true: writeln('one');
    false: writeln('not one')
  end;
  case (i + 1) * 2 = 4 of
    false: writeln('big');
    true: writeln('small')
  end;
  for b := false to i = 1 do
    writeln(b);
  for b := i = 1 downto i = 2 do
    writeln('down ', b);
  write('range');
  for j := ord(i = 1) to 1 + ord(i = 1) do
    write(' ', j);
  writeln
end.
