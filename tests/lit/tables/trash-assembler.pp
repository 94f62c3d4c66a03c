// With -gt a routine marked assembler keeps its locals as they are, while
// an ordinary routine's local and result are filled before its body.  The
// assembler routine's own local gives it a frame, whose stack-pointer locals
// are declared, so the code validates.  (-gt also writes debug information,
// whose symbols the WebAssembly tools cannot read in an object: the linked
// module is validated and disassembled.)
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -gt -FE%t -FU%t %s | FileCheck %s --allow-empty --check-prefix=COMPILE --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: wasm-validate %t/trash-assembler.wasm
// RUN: wasm-objdump -d %t/trash-assembler.wasm | FileCheck %s --check-prefix=CODE
// COMPILE-NOT: not implemented
// CODE-LABEL: <P$TRASHASM_$$_BYASM$$LONGINT>:
// CODE-NOT:   1431655765
// CODE:       end
// CODE-LABEL: <P$TRASHASM_$$_PLAIN$$LONGINT>:
// CODE:       i32.const 1431655765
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
