// A routine has one promising wrapper per position of the suspender: the
// same position twice is error 3008, both positions (under two names) are
// fine.  A routine imported as suspending cannot also be exported as
// promising (3056).
// RUN: not %zek -n -Fu%rtl %s 2>&1 | FileCheck %s
library promisingerrors;

procedure f;
begin
end;

procedure s; external 'env' name 's' suspending;

exports
  f promising, f name 'fl' promising last,
// CHECK: exports-promising-errors.pp([[@LINE+1]],20) Error: Duplicate exported function name "f"
  f promising first,
// CHECK: exports-promising-errors.pp([[@LINE+1]],32) Error: Duplicate exported function name "again"
  f name 'again' promising last,
// CHECK: exports-promising-errors.pp([[@LINE+1]],14) Error: The symbol cannot be exported from a library
  s promising;

begin
end.
// CHECK: Fatal: There were 3 errors compiling module, stopping
