// The counter of a counted loop: bounds outside its type, counters that
// are no plain value variable of this routine or the main program, and
// counters that are no ordinal.  Each error is reported and the loops
// after it are still read.
// RUN: not %zek -vq %s 2>&1 | FileCheck %s --implicit-check-not=Error
program forerrors;
type TR = record a: LongInt end;
const tc: LongInt = 0;
var b: Byte; i: LongInt; x: Double; r: TR;

procedure q(var v: LongInt; w: LongInt);
var k: LongInt;
begin
  // CHECK: for-counter-errors.pp([[@LINE+1]],7) Error: (4058) Illegal counter variable
  for v := 1 to 2 do ;
  for w := 1 to 2 do ;
  for k := 1 to 2 do ;
  for i := 1 to 2 do ;
end;

begin
  // CHECK: for-counter-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: (4109) Range check error while evaluating constants (300 must be between 0 and 255)
  for b := 1 to 300 do;
  // CHECK: for-counter-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: (4109) Range check error while evaluating constants (-1 must be between 0 and 255)
  for b := -1 downto 0 do;
  // CHECK: for-counter-errors.pp([[@LINE+1]],7) Error: (4007) Ordinal expression expected
  for x := 1 to 2 do ;
  // A record field counts only in TP mode.
  // CHECK: for-counter-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: (4058) Illegal counter variable
  for r.a := 1 to 2 do ;
  // CHECK: for-counter-errors.pp([[@LINE+1]],7) Error: (4058) Illegal counter variable
  for tc := 1 to 2 do ;
  // The counter cannot be assigned inside the body.
  // CHECK: for-counter-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: {{.*}}for-loop variable "i"
  for i := 1 to 2 do i := 3;
  // ... but again after it.
  i := 4;
  // CHECK: for-counter-errors.pp([[@LINE+1]],{{[0-9]+}}) Fatal: (2003) Syntax error, ":=" expected but "DO" found
  for i do ;
end.
