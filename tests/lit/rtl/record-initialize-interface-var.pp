// A variable in a unit's interface whose record type declares an
// Initialize operator, or holds a record that does, is initialised by the
// unit even where the unit itself never names it.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -Fu%S/Inputs -FE%t -FU%t -o%t/p.wasm %s
// RUN: %wasi-run %t/p.wasm | FileCheck %s --match-full-lines
// CHECK:own 1 held 2 count 2
{$mode objzek}
program record_initialize_interface_var;

uses mop_interface_unit;

begin
  WriteLn('own ', Own.Id, ' held ', Held.Marked.Id, ' count ', Counter);
end.
