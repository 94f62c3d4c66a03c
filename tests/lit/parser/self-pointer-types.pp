// A pointer type may name the type being declared, itself included: the
// end of the type section resolves it like any other forward pointer.
// "purelink = ^purelink" is a chain of pointers to pointers; a record may
// hold a pointer to its own type.  In ISO and the default mode.  A class
// reference to itself is not a class: 4009.
// RUN: rm -rf %t && mkdir -p %t
// RUN: sh -c 'for m in iso zek delphi; do { echo "{\$mode $m}"; cat %s; } > %t/m_$m.pp; done'
// RUN: sh -c 'for m in iso zek delphi; do %zek -vq -FE%t %t/m_$m.pp || echo "$m failed"; done' \
// RUN:   | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal --implicit-check-not=failed
// RUN: %wasi-run %t/m_iso.wasm | FileCheck %s --match-full-lines
// RUN: %wasi-run %t/m_zek.wasm | FileCheck %s --match-full-lines
// RUN: %wasi-run %t/m_delphi.wasm | FileCheck %s --match-full-lines
// RUN: printf '{$mode objzek}\nprogram selfclassref;\ntype\n  C = class of C;\nbegin\nend.\n' > %t/c.pp
// RUN: sh -c 'cd %t && %zek -vq c.pp; echo "exit code $?"' | FileCheck %s --check-prefix=CLASSOF
// COMPILE-NOT: not implemented
// CHECK:      linked TRUE
// CHECK-NEXT: 7
// CLASSOF: c.pp(4,{{[0-9]+}}) Error: (4009) Class type expected, but got "C"
// CLASSOF: exit code 1
program selfpointer(output);
type
  purelink = ^purelink;
  node = record
    v: integer;
    next: ^node
  end;
var
  p, q: purelink;
  n: ^node;
begin
  new(p);
  new(q);
  p^ := q;
  q^ := nil;
  writeln('linked ', p^ = q);
  new(n);
  n^.v := 3;
  new(n^.next);
  n^.next^.v := 4;
  n^.next^.next := nil;
  writeln(n^.v + n^.next^.v)
end.
