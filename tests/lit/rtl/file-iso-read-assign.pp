// ISO mode: Read(f, x) on a typed file is x := f^; Get(f), so x may be of
// any type the element is assignable to (a subrange of the element type, a
// real for integer elements); a value outside x's range is a range error
// under range checking; x must still be a variable of an assignable type.
// RUN: rm -rf %t && mkdir -p %t/run
// RUN: %zek -Miso -FE%t -FU%t -o%t/p.wasm %s 2>&1 | FileCheck %s --check-prefix=COMPILE --allow-empty
// COMPILE-NOT: Error
// RUN: cd %t/run && %wasi-run %t/p.wasm | FileCheck %s --match-full-lines
// RUN: sed -e 's/^{ RANGE }/{$R+}/' %s > %t/range.pp
// RUN: %zek -Miso -FE%t -FU%t -o%t/range.wasm %t/range.pp
// RUN: cd %t/run && not %wasi-run %t/range.wasm 2>&1 | FileCheck %s --check-prefix=RANGE
// RANGE: Runtime error 201
// RUN: printf 'program bad(f);\nvar f: file of integer; c: char;\nbegin\n  reset(f);\n  read(f, c);\n  read(f, 3)\nend.\n' > %t/bad.pp
// RUN: not %zek -Miso -FE%t -FU%t %t/bad.pp 2>&1 | FileCheck %s --check-prefix=BAD
// BAD: bad.pp(5,{{[0-9]+}}) Error: Incompatible types: got "SmallInt" expected "AnsiChar"
// BAD: bad.pp(6,12) Error: Variable identifier expected
program isoreadassign(output, f);
{ RANGE }
var
  f: file of integer;
  x: 1..10;
  y: integer;
  r: real;
begin
  rewrite(f);
  write(f, 3, 7, 9, 2, 20);
  reset(f);
  read(f, x);
  writeln(x);
  read(f, x, y);
  writeln(x, ' ', y);
  read(f, r);
  writeln(r:4:1);
  read(f, x);
  writeln(x);
  writeln(eof(f))
end.
// CHECK:      3
// CHECK-NEXT: 7 9
// CHECK-NEXT:  2.0
// RANGE-NOT: {{^ *}}20
