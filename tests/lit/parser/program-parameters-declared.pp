// In ISO mode every program parameter other than input and output must be
// declared as a variable of the program: one that never is gives 5000 at
// its place in the heading.  Declared ones compile; in the default mode
// the parameters are not checked.
// RUN: rm -rf %t && mkdir -p %t
// RUN: sed -e '/^program/d' %s > %t/body.inc
// RUN: printf '{$mode iso}\nprogram pp(output, f, g, input);\n' > %t/undeclared.pp
// RUN: cat %t/body.inc >> %t/undeclared.pp
// RUN: sh -c 'cd %t && %zek -vq undeclared.pp; echo "exit code $?"' | FileCheck %s --check-prefix=UNDECLARED
// RUN: printf '{$mode iso}\nprogram pp(output, g);\n' > %t/declared.pp
// RUN: cat %t/body.inc >> %t/declared.pp
// RUN: sh -c 'cd %t && %zek -vq declared.pp && %wasi-run declared.wasm; echo "exit code $?"' \
// RUN:   | FileCheck %s --check-prefix=DECLARED --implicit-check-not=Error
// RUN: printf '{$mode zek}\nprogram pp(output, f, g);\n' > %t/default.pp
// RUN: cat %t/body.inc >> %t/default.pp
// RUN: sh -c 'cd %t && %zek -vq default.pp && %wasi-run default.wasm; echo "exit code $?"' \
// RUN:   | FileCheck %s --check-prefix=DECLARED --implicit-check-not=Error
// UNDECLARED: undeclared.pp(2,20) Error: (5000) Identifier not found "f"
// UNDECLARED-NOT: Identifier not found "g"
// UNDECLARED: exit code 1
// DECLARED: hello
// DECLARED: exit code 0
program pp(output, g);
var
  g: text;
begin
  writeln('hello')
end.
