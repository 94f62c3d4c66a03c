// A with expression that is no record, object or class is refused with
// 3079; the rest of the statement is read and dropped.
// RUN: not %zek -vq %s 2>&1 | FileCheck %s --implicit-check-not=Error
program witherrors;
type TR = record a: LongInt end;
var i: LongInt; r: TR;
begin
  // CHECK: with-errors.pp([[@LINE+1]],8) Error: (3079) Expression type must be class or record type, got LongInt
  with i do;
  // CHECK: with-errors.pp([[@LINE+1]],8) Error: (3079) Expression type must be class or record type, got LongInt
  with i, r do a := 1;
end.
