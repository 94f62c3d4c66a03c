// In the ISO and Extended Pascal modes a last line without a line end
// reads as if it had one: the implied line end reads as a blank, Eoln is
// True at it and Eof only after it.
// RUN: rm -rf %t && mkdir -p %t/iso %t/ext
// RUN: %zek -Miso -FE%t/iso -FU%t/iso %s | FileCheck %s --check-prefix=COMPILE --allow-empty
// RUN: %zek -Mextendedpascal -FE%t/ext -FU%t/ext %s | FileCheck %s --check-prefix=COMPILE --allow-empty
// RUN: cd %t/iso && %wasi-run %t/iso/text-last-line-modes-iso.wasm | FileCheck %s --match-full-lines --strict-whitespace
// RUN: cd %t/ext && %wasi-run %t/ext/text-last-line-modes-iso.wasm | FileCheck %s --match-full-lines --strict-whitespace
// COMPILE-NOT: {{Error|Fatal}}
program lastlinemodes(output);
var
  f: text;
  c: char;
begin
  rewrite(f);
  write(f, 'ab');
  reset(f);
  while not eof(f) do
  begin
    if eoln(f) then
      write(' |');
    read(f, c);
    write(' ', ord(c):1)
  end;
  writeln(' eof');
  // CHECK: 97 98 | 32 eof
end.
