// A real literal is the double nearest to its text, as Val reads the same
// text at run time, also where reading it wider first and then rounding to
// a double would land one unit off.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -FE%t %s
// RUN: %wasi-run %t/real-literal-nearest.wasm | FileCheck %s
// CHECK-NOT: differs
// CHECK: done
program realliteralnearest;

procedure check(literal: Double; const text: string);
var
  read: Double;
  code: Integer;
begin
  Val(text, read, code);
  if (code <> 0) or (read <> literal) then
    writeln(text, ' differs');
end;

begin
  check(5.319372648326541e+255, '5.319372648326541e+255');
  check(9.703299458359386e-17, '9.703299458359386e-17');
  check(5.914828534431531e100, '5.914828534431531e100');
  check(3.665993504666535e81, '3.665993504666535e81');
  check(3.662376965775559e-150, '3.662376965775559e-150');
  check(0.1, '0.1');
  writeln('done');
end.
