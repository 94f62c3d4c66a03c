// ISO 7185 forms of reals: the floating form has exponents of at least two
// digits and fills the width with decimals (at least one); the fixed form
// as in the other modes.  Reading a real or an integer skips blanks and
// line ends and stops after the number's characters; a character read at
// a line end is a blank and goes on to the next line, also when the last
// line has no line end: that line reads as if it had one, so Eof is true
// only after its end.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -Xe -FE%t -FU%t %s | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: printf '  2.75 -17\n+4e1x\n\nq' | %wasi-run %t/real-iso.wasm | FileCheck %s --match-full-lines --strict-whitespace
// RUN: printf 'abc' | not %wasi-run %t/real-iso.wasm 2>&1 | FileCheck %s --check-prefix=BAD
// COMPILE-NOT: not implemented
{$mode iso}
program realiso(input, output);
var
  x, y: real;
  i: integer;
  c: char;
begin
  x := 3.5;
  y := -1.0e-123;
  // CHECK: 3.5000000000000000E+00|-1.0000000000000001E-123|
  writeln(x, '|', y, '|');
  // CHECK: 3.500E+00| 3.5E+00|-3.50000E+00|-1.0000E-123|
  writeln(x:10, '|', x:1, '|', -x:12, '|', y:12, '|');
  // CHECK:3.50|   3.500|
  writeln(x:0:2, '|', x:8:3, '|');
  read(x, i);
  // CHECK:2.750 -17
  writeln(x:0:3, ' ', i:1);
  { The rest of the first line: a blank for its end. }
  read(c);
  // CHECK:[ ]
  writeln('[', c, ']');
  read(y, c);
  // CHECK:40.0 [x] TRUE
  writeln(y:0:1, ' [', c, '] ', eoln);
  readln;
  // CHECK:TRUE FALSE
  writeln(eoln, ' ', eof);
  readln;
  read(c);
  // CHECK:q TRUE FALSE
  writeln(c, ' ', eoln, ' ', eof)
end.
// BAD: Runtime error 106
