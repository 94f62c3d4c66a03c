// Two message methods of one class with the same number, or the same
// name, are each reported with error 3145 naming the label, and the
// compile fails.
// RUN: rm -rf %t && mkdir -p %t
// RUN: not %zek -vq -FE%t -FU%t %s | FileCheck %s
// CHECK-DAG: Error: (3145) Duplicate message label: "5"
// CHECK-DAG: Error: (3145) Duplicate message label: "go"
// CHECK-NOT: Duplicate message label: "-1"
{$mode objzek}
unit classtablemsg;
interface
type
  TMsg = class
    procedure A(var x); message 5;
    procedure B(var x); message 5;
    procedure C(var x); message -1;
    procedure D(var x); message 'go';
    procedure E(var x); message 'go';
  end;
implementation
procedure TMsg.A(var x); begin end;
procedure TMsg.B(var x); begin end;
procedure TMsg.C(var x); begin end;
procedure TMsg.D(var x); begin end;
procedure TMsg.E(var x); begin end;
end.
