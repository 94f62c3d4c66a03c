// In Delphi mode a name that is both a plain and a generic routine, or a
// variable named like a generic type, may stand left of "<" without
// starting a specialisation: the plain symbol behind the name is found
// again and compared.  A generic routine with no plain one of its name is
// an unknown identifier there, and a routine that needs arguments keeps
// its own type.
// RUN: rm -rf %t && mkdir -p %t && cp %s %t/cmp.pp
// RUN: sh -c 'cd %t && %zek -vqp cmp.pp; echo "exit code $?"' | FileCheck %s
// RUN: FileCheck %s --check-prefix=TREE < %t/tree.log
{$mode delphi}
program cmp;
type
  TG<T> = record
    x: T;
  end;
function F: Integer; overload;
begin
  Result := 1;
end;
function F<T>: Integer; overload;
begin
  Result := 2;
end;
function G<T>: Integer;
begin
  Result := 3;
end;
function H(a: Integer): Integer; overload;
begin
  Result := a;
end;
function H<T>(a: T): Integer; overload;
begin
  Result := 4;
end;
var
  TG: Integer;
  b: Boolean;
begin
  // TREE:      (ltn, {{.*}}(cmp.pp:[[@LINE+3]],10)
  // TREE-NEXT:   addnodeflags
  // TREE-NEXT:   (calln, {{.*}}(cmp.pp:[[@LINE+1]],{{[0-9]+}})
  b := F < 5;
  b := F<Integer> < F;
  // TREE:      (ltn, {{.*}}(cmp.pp:[[@LINE+5]],11)
  // TREE-NEXT:   addnodeflags
  // TREE-NEXT:   (loadn, {{.*}}(cmp.pp:[[@LINE+3]],{{[0-9]+}})
  // TREE-NEXT:      nil
  // TREE-NEXT:      symbol = TG
  b := TG < 5;
  // CHECK: cmp.pp([[@LINE+1]],{{[0-9]+}}) Error: (5000) Identifier not found "G"
  b := G < 5;
  // CHECK-NEXT: cmp.pp([[@LINE+1]],{{[0-9]+}}) Error: (4001) Incompatible types: got "H(LongInt):system.LongInt;" expected "LongInt"
  b := H < 5;
  // CHECK-NEXT: Fatal: (10026) There were 2 errors compiling module, stopping
  // CHECK: exit code 1
end.
