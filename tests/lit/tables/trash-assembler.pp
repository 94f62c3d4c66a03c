// With -gt a routine marked assembler keeps its locals as they are, while
// an ordinary routine's local and result are filled before its body.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -gt -FE%t -FU%t %s | FileCheck %s --check-prefix=COMPILE --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: wasm-objdump -d %t/trash-assembler.o | FileCheck %s --check-prefix=CODE
// RUN: %link-rtl -o %t/p.wasm %t/trash-assembler.o
// RUN: %wasi-run %t/p.wasm | FileCheck %s --check-prefix=OUT --match-full-lines
// COMPILE: Linking is not implemented yet
// CODE-LABEL: <P$TRASHASM_$$_BYASM$$LONGINT>:
// CODE-NOT:   1431655765
// CODE:       end
// CODE-LABEL: <P$TRASHASM_$$_PLAIN$$LONGINT>:
// CODE:       i32.const 1431655765
// OUT:        1431655765 3
program trashasm;

function plain: LongInt;
var
  i: LongInt;
begin
  plain := i;
end;

function byasm: LongInt; assembler;
var
  i: LongInt;
asm
  i32.const 3
end;

begin
  WriteLn(plain, ' ', byasm);
end.
