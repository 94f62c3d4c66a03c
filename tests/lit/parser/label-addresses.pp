// "@" before a label, written as a name or as digits, names the label's
// address in statements and in typed constants, but only within the
// label's own routine (3231); digits that name no label stay a number,
// whose address cannot be taken.  WebAssembly code has no addresses, so
// every label address the parser accepts is then refused at the "@" (6064).
// RUN: not %zek -n -Fu%rtl -Sg %s 2>&1 | FileCheck %s --implicit-check-not=Error --implicit-check-not="Internal error"
program labels;
label 10, lab;
const
  // CHECK: label-addresses.pp([[@LINE+1]],17) Error: The address of a label cannot be taken in WebAssembly code
  c1: Pointer = @lab;
  // CHECK: label-addresses.pp([[@LINE+1]],17) Error: The address of a label cannot be taken in WebAssembly code
  c2: Pointer = @10;
var
  p: Pointer;

procedure Inner;
label 20;
const
  // CHECK: label-addresses.pp([[@LINE+1]],17) Error: The address of a label cannot be taken in WebAssembly code
  c3: Pointer = @20;
  // CHECK: label-addresses.pp([[@LINE+1]],21) Error: Taking the address of labels defined outside the current scope isn't allowed
  c4: Pointer = @lab;
begin
  // CHECK: label-addresses.pp([[@LINE+1]],8) Error: The address of a label cannot be taken in WebAssembly code
  p := @20;
20:
end;

begin
  // CHECK: label-addresses.pp([[@LINE+1]],8) Error: The address of a label cannot be taken in WebAssembly code
  p := @lab;
  // CHECK: label-addresses.pp([[@LINE+1]],8) Error: The address of a label cannot be taken in WebAssembly code
  p := @10;
  // CHECK: label-addresses.pp([[@LINE+1]],9) Error: Can't take the address of constant expressions
  p := @99;
lab:
10:
end.
