// What enumerations do not allow: an enumeration against an integer or
// against another enumeration, and arithmetic on enumeration values.  Each
// is reported once.
// RUN: not %zek -vq %s 2>&1 | FileCheck %s
program enumerrors;
type
  TE = (a, b, c);
  TF = (p, q);
var
  e: TE;
  f: TF;
  r: Boolean;
begin
  e := a;
  f := p;
  // CHECK: enum-operator-errors.pp([[@LINE+1]],8) Error: (4001) Incompatible types: got "TE" expected "LongInt"
  r := e = 1;
  // CHECK-NEXT: enum-operator-errors.pp([[@LINE+1]],12) Error: (4001) Incompatible types: got "TF" expected "TE"
  r := e < f;
  // CHECK-NEXT: enum-operator-errors.pp([[@LINE+1]],10) Error: (4053) Operation "+" not supported for types "TE" and "TE"
  e := e + b;
  // CHECK-NEXT: {{.*}} Fatal: (10026) There were 3 errors compiling module, stopping
end.
