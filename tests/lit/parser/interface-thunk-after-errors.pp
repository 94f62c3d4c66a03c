// Once an error was counted no hidden interface class and no invoke helper
// is generated: only the error itself is reported.
// RUN: not %zek -n -vd -Fu%rtl %s 2>&1 | FileCheck %s --implicit-check-not="Parsing internally generated code"
{$mode objzek}
{$M+}
program thunkerrors;
type
  IFoo = interface
    procedure A(a: Integer);
  end;
var
  x: LongInt;
begin
// CHECK: interface-thunk-after-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: Identifier not found "y"
  x := y;
end.
// CHECK: Fatal: There were 1 errors compiling module, stopping
