// ISO modes: "@" is the alternative token for "^", in a pointer type and
// after a pointer or a file variable alike; elsewhere "@" after a value is
// still refused.
// RUN: rm -rf %t && mkdir -p %t/run
// RUN: %zek -Miso -FE%t -FU%t -o%t/iso.wasm %s 2>&1 | FileCheck %s --check-prefix=COMPILE --allow-empty
// RUN: %zek -Mextendedpascal -FE%t -FU%t -o%t/ext.wasm %s 2>&1 | FileCheck %s --check-prefix=COMPILE --allow-empty
// COMPILE-NOT: Error
// RUN: cd %t/run && %wasi-run %t/iso.wasm | FileCheck %s --match-full-lines
// RUN: cd %t/run && %wasi-run %t/ext.wasm | FileCheck %s --match-full-lines
// RUN: printf 'program p;\nvar q: ^integer;\nbegin\n  new(q);\n  q@ := 1\nend.\n' > %t/other.pp
// RUN: not %zek -FE%t -FU%t %t/other.pp 2>&1 | FileCheck %s --check-prefix=OTHER
// OTHER: other.pp(5,4) Fatal: Syntax error, ";" expected but "@" found
program isoatsign(output, f);
type
  link = @node;
  node = record
    v: integer;
    next: link
  end;
var
  q, r: link;
  f: file of integer;
  i: integer;
begin
  new(q); q@.v := 43;
  new(r); r@.v := 1; r@.next := nil; q@.next := r;
  writeln(q@.v + q@.next@.v);
  dispose(r); dispose(q);
  rewrite(f); f@ := 7; put(f); f@ := 8; put(f);
  reset(f);
  i := f@; get(f);
  writeln(i, ' ', f@)
end.
// CHECK:      44
// CHECK-NEXT: 7 8
