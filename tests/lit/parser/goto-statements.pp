// Goto and labels with -Sg: a goto to a label of the enclosing routine is
// error 3201 (no mode here allows non-local gotos), a label defined twice
// is 5020 at the second definition, a goto to a symbol that is no label is
// 5019, and digits keep their text: 007 is not the label 7.  Without -Sg
// every goto is also 5017.
// RUN: not %zek -n -Fu%rtl -Sg %s 2>&1 | FileCheck %s --implicit-check-not=Error --implicit-check-not="Internal error"
// RUN: not %zek -n -Fu%rtl %s 2>&1 | FileCheck %s --check-prefix=NOGOTO
program gotos;
label 10, 7;
var i: LongInt;

procedure Inner;
begin
  // CHECK: goto-statements.pp([[@LINE+2]],10) Error: Goto statements are not allowed between different procedures
  // NOGOTO: goto-statements.pp([[@LINE+1]],3) Error: GOTO and LABEL are not supported (use switch -Sg)
  goto 10;
end;

begin
  10: i := 1;
  // CHECK-NEXT: goto-statements.pp([[@LINE+1]],7) Error: Label already defined
  10: ;
  goto 10;
  // CHECK-NEXT: goto-statements.pp([[@LINE+1]],9) Error: Identifier isn't a label
  goto i;
  // CHECK-NEXT: goto-statements.pp([[@LINE+1]],8) Error: Identifier not found "007"
  goto 007;
  7: ;
end.
// CHECK-NEXT: Fatal: There were 4 errors compiling module, stopping
