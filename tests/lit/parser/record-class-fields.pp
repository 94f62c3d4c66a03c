// Thread variables in a record must be class variables (3348); the
// class variables and class thread variables around it are accepted.
// RUN: not %zek -n -Fu%rtl %s 2>&1 | FileCheck %s --implicit-check-not=Error
{$mode objzek}{$modeswitch advancedrecords}
program cf;
type
  R = record
    class var c: Byte;
    // CHECK: record-class-fields.pp([[@LINE+1]],5) Error: Thread variables inside classes or records must be class variables
    threadvar t: Byte;
    class threadvar u: Byte;
  end;
begin
  R.c := R.u;
// CHECK: Fatal: There were 1 errors compiling module, stopping
end.
