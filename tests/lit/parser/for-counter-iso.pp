// In ISO mode a counter that is no ordinal, or that is not declared at
// all, is reported once; the loop's own check takes it as reported and
// adds nothing (no internal error).
// RUN: not %zek -vq -Miso %s 2>&1 | FileCheck %s --implicit-check-not=Error --implicit-check-not=Internal
program forcounteriso(output);
var x: real; i: integer;
begin
  // CHECK: for-counter-iso.pp([[@LINE+1]],7) Error: (4007) Ordinal expression expected
  for x := 1 to 2 do ;
  // CHECK: for-counter-iso.pp([[@LINE+1]],7) Error: (5000) Identifier not found "y"
  for y := 1 to 2 do ;
  for i := 1 to 2 do ;
  // CHECK: Fatal: (10026) There were 2 errors compiling module, stopping
end.
