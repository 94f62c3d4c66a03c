// Page writes a form feed; a line left without its end is ended first, a
// finished line or an earlier form feed gets nothing more.  Form feeds
// show as "~" below.
// RUN: rm -rf %t && mkdir -p %t/run
// RUN: %zek -Xe -FE%t -FU%t %s | FileCheck %s --check-prefix=COMPILE --allow-empty \
// RUN:   --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: cd %t/run && %wasi-run %t/text-page.wasm | tr '\f' '~' | FileCheck %s --match-full-lines --strict-whitespace
// RUN: tr '\f' '~' < %t/run/paged.txt | FileCheck %s --check-prefix=FILE --match-full-lines --strict-whitespace
// COMPILE-NOT: not implemented
program textpage;
var
  f: Text;
begin
  // CHECK:line one
  // CHECK-NEXT:~line two
  Write('line one');
  Page(Output);
  WriteLn('line two');
  // CHECK-NEXT:a whole line
  // CHECK-NEXT:~~x
  // CHECK-NEXT:~
  // CHECK-NEXT:end
  WriteLn('a whole line');
  Page(Output);
  Page(Output);
  Write('x');
  Page;
  WriteLn;
  WriteLn('end');
  // FILE:a
  // FILE-NEXT:~b
  // FILE-NEXT:~
  Assign(f, 'paged.txt');
  Rewrite(f);
  Write(f, 'a');
  Page(f);
  WriteLn(f, 'b');
  Page(f);
  Close(f);
end.
