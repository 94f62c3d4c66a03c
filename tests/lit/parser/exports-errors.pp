// The faults of an exports clause: what cannot be exported (3056: an
// overloaded routine, a constant, a type that is no Objective-C class), an
// index outside 32 bits (4109), an index that is no ordinal constant
// (4007), a name that is no string (4089), and an internal name shorter
// than two characters once a leading "_" is dropped (3159).  Every entry is
// still read.
// RUN: not %zek -n -Fu%rtl %s 2>&1 | FileCheck %s
library exporterrors;

procedure o(a: LongInt); overload;
begin
end;

procedure o(a: Byte); overload;
begin
end;

procedure f;
begin
end;

const
  k = 1;

var
  w: LongInt; public name '_w';

type
  TRec = record
    x: LongInt;
  end;

exports
// CHECK: exports-errors.pp([[@LINE+1]],4) Error: The symbol cannot be exported from a library
  o,
// CHECK: exports-errors.pp([[@LINE+1]],4) Error: The symbol cannot be exported from a library
  k,
// CHECK: exports-errors.pp([[@LINE+1]],7) Error: The symbol cannot be exported from a library
  TRec,
// CHECK: exports-errors.pp([[@LINE+1]],21) Error: Range check error while evaluating constants (2147483648 must be between -2147483648 and 2147483647)
  f index 2147483648,
// CHECK: exports-errors.pp([[@LINE+1]],22) Error: Range check error while evaluating constants (-2147483649 must be between -2147483648 and 2147483647)
  f index -2147483649,
  f index -2147483648,
  f index 2147483647,
// CHECK: exports-errors.pp([[@LINE+1]],14) Error: Ordinal expression expected
  f index 1.5,
// CHECK: exports-errors.pp([[@LINE+1]],11) Error: String expression expected
  f name 5,
// CHECK: exports-errors.pp([[@LINE+1]],4) Error: Procedure name too short to be exported
  w,
  f name 'x' resident promising last;

begin
end.
// CHECK: Fatal: There were 8 errors compiling module, stopping
