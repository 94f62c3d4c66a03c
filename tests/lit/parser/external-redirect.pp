// A routine declared forward and then external is implemented by a call
// of a compiler-made routine imported under the external name; names with
// characters outside identifiers, and names that differ only in them or in
// case, all compile.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -FE%t -n -Fu%rtl %s 2>&1 | FileCheck --allow-empty %s --implicit-check-not=Error
// CHECK-NOT: not implemented
program ex;
procedure f; forward;
procedure f; external 'env' name 'read-bytes:x';
procedure g(a: LongInt); forward;
procedure g(a: LongInt); external 'env' name 'read_bytes:x';
function h(const s: ShortString): LongInt; forward;
function h(const s: ShortString): LongInt; external 'env' name 'Read-Bytes/it''s@1';
begin
  f;
  g(1);
  g(h('x'));
end.
