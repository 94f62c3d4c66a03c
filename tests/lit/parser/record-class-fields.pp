// Thread variables in a record must be class variables (3348); class
// fields end the compile until their static variables can be made.
// RUN: not %zek %s 2>&1 | FileCheck %s
{$mode objzek}{$modeswitch advancedrecords}
program cf;
type
  R = record
    // CHECK: record-class-fields.pp([[@LINE+1]],5) Error: Thread variables inside classes or records must be class variables
    threadvar t: Byte;
  // CHECK-NEXT: Fatal: Class fields are not implemented yet
  end;
begin
end.
