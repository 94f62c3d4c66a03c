// In Delphi mode the right operand of an operator may start with a
// specialisation: "n < TC<Integer>.Create.f" compares n with the field,
// the specialisation (with what follows it, here a constructor call and a
// field) is the operand's first factor, and the operators after it keep
// their precedence.  The tree log shows how the operands were grouped; the
// deliberate mismatches at the end show the types that were built.
// RUN: rm -rf %t && mkdir -p %t && cp %s %t/ops.pp
// RUN: sh -c 'cd %t && %zek -vqp ops.pp; echo "exit code $?"' | FileCheck %s
// RUN: FileCheck %s --check-prefix=TREE < %t/tree.log
{$mode delphi}
program ops;
type
  TC<T> = class
    f: T;
    function Get(a: T): T;
  end;
  TR<T> = record
    x: T;
  end;
function TC<T>.Get(a: T): T;
begin
  Result := a;
end;
function Twice<T>(a: T): T;
begin
  Result := a;
end;
var
  n: Integer;
  b: Boolean;
  r: TR<TR<Integer>>;
begin
  // TREE:      (ltn, {{.*}}(ops.pp:[[@LINE+7]],10)
  // TREE-NEXT:   addnodeflags
  // TREE-NEXT:   (loadn, {{.*}}(ops.pp:[[@LINE+5]],8)
  // TREE-NEXT:      nil
  // TREE-NEXT:      symbol = n
  // TREE-NEXT:   )
  // TREE-NEXT:   (addn, {{.*}}(ops.pp:[[@LINE+1]],33)
  b := n < TC<Integer>.Create.f + 1;
  // TREE:      (addn, {{.*}}(ops.pp:[[@LINE+7]],10)
  // TREE-NEXT:   addnodeflags
  // TREE-NEXT:   (loadn, {{.*}}(ops.pp:[[@LINE+5]],8)
  // TREE-NEXT:      nil
  // TREE-NEXT:      symbol = n
  // TREE-NEXT:   )
  // TREE-NEXT:   (muln, {{.*}}(ops.pp:[[@LINE+1]],38)
  n := n + TC<Integer>.Create.Get(2) * 3;
  b := (n = TC<Integer>.Create.f) and (n <= TC<Integer>.Create.f);
  b := n < TC<TC<Integer>>.Create.f.f;
  b := n >= TR<TR<Integer>>(r).x.x;
  n := 2 * TC<Integer>.Create.f - Twice<Integer>(n);
  b := n < Twice<Integer>(3);
  // CHECK: ops.pp([[@LINE+1]],{{[0-9]+}}) Error: (4001) Incompatible types: got "Boolean" expected "LongInt"
  n := n < TC<Integer>.Create.f;
  // CHECK-NEXT: ops.pp([[@LINE+1]],{{[0-9]+}}) Error: (4001) Incompatible types: got "LongInt" expected "AnsiString"
  n := n + TC<string>.Create.f;
  // CHECK-NEXT: Fatal: (10026) There were 2 errors compiling module, stopping
  // CHECK: exit code 1
end.
