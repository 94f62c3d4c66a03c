// An interface declared inside a class gets its hidden class too: its name
// turns the "." of the qualified interface name into "_", and its invoke
// helper converts the instance with the qualified name.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -FE%t -n -vd -Fu%rtl %s 2>&1 | FileCheck --allow-empty %s --implicit-check-not=Error
{$mode objzek}
{$M+}
program nestedthunk;
type
  TProc = procedure(a: LongInt);
  TOuter = class
  public type
    INested = interface
      procedure X(p: TProc);
    end;
  end;
// CHECK:      Parsing internally generated code: type
// CHECK-NEXT: [[NESTED:_t_hidden[0-9]+TOuter_INested]] = class(TInterfaceThunk,TOuter.INested)
// CHECK-NEXT: protected
// CHECK-NEXT: {{^}}procedure X( p1 : nestedthunk.TPROC);
// CHECK:      Parsing internally generated code: procedure [[NESTED]].X( p1 : nestedthunk.TPROC);
// CHECK:      Parsing internally generated code: procedure __invoke_helper__TOuter_INested__X_0(Instance : Pointer; Args : PPointer);
// CHECK-NEXT: {{^}}Type
// CHECK-NEXT: {{^}}  tp1 = ^nestedthunk.TPROC;
// CHECK-NEXT: {{^}}begin
// CHECK-NEXT: {{^}}  TOuter.INested(Instance).X(tp1(Args[1])^);
// CHECK-NOT: not implemented
begin
end.
