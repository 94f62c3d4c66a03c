// The labels of case statements: overlapping and reversed ranges, labels
// of another type, selectors that are neither ordinal nor string, and
// string labels that are no constants (they enter no label).
// RUN: not %zek -vq %s 2>&1 | FileCheck %s --implicit-check-not=Error
program caseerrors;
type TR = record a: LongInt end;
var i: LongInt; r: TR; s: AnsiString; t: ShortString;
begin
  case i of
    1..5: ;
    // CHECK: case-label-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: (3037) Duplicate case label
    4..8: ;
    // CHECK: case-label-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: (3038) Upper bound of case range is less than lower bound
    12..11: ;
    // CHECK: case-label-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: (3055) Constant and CASE types do not match
    'a': ;
  end;
  // CHECK: case-label-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: (4088) Ordinal or string expression expected
  case r of
  // CHECK: case-label-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: (3055) Constant and CASE types do not match
    1: ;
  end;
  case s of
    'a'..'c', 'd': ;
    // CHECK: case-label-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: (3037) Duplicate case label
    'b': ;
    // CHECK: case-label-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: (3055) Constant and CASE types do not match
    t: ;
    // CHECK: case-label-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: (3055) Constant and CASE types do not match
    'e'..t: ;
    // CHECK: case-label-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: (3038) Upper bound of case range is less than lower bound
    'z'..'y': ;
  else
  end;
end.
