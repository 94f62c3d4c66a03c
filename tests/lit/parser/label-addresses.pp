// "@" before a label, written as a name or as digits, is the label's
// address in statements and in typed constants, but only within the
// label's own routine (3231); digits that name no label stay a number,
// whose address cannot be taken.
// RUN: not %zek -n -Fu%rtl -Sg %s 2>&1 | FileCheck %s --implicit-check-not=Error --implicit-check-not="Internal error"
program labels;
label 10, lab;
const
  c1: Pointer = @lab;
  c2: Pointer = @10;
var
  p: Pointer;

procedure Inner;
label 20;
const
  c3: Pointer = @20;
  // CHECK: label-addresses.pp([[@LINE+1]],21) Error: Taking the address of labels defined outside the current scope isn't allowed
  c4: Pointer = @lab;
begin
  p := @20;
20:
end;

begin
  p := @lab;
  p := @10;
  // CHECK: label-addresses.pp([[@LINE+1]],9) Error: Can't take the address of constant expressions
  p := @99;
lab:
10:
end.
