// Interfaces compiled with type information ({$M+}) get a hidden class that
// implements them by packing each call's arguments for TInterfaceThunk.Thunk,
// and every published interface method an invoke helper; the debug messages
// show the generated texts.  An interface without own methods gets no
// InterfaceVMTOffset; a child's hidden class derives from its parent's.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -FE%t -n -vd -Fu%rtl %s 2>&1 | FileCheck --allow-empty %s --implicit-check-not=Error
{$mode objzek}
program thunks;
type
{$M+}
  IFoo = interface
    procedure A(a: Integer; const b: array of Byte);
    function F(var x; out y: Byte): LongInt;
  end;
// CHECK:      Parsing internally generated code: type
// CHECK-NEXT: [[FOO:_t_hidden[0-9]+IFoo]] = class(TInterfaceThunk,IFoo)
// CHECK-NEXT: protected
// CHECK-NEXT: {{^}}procedure A( p1 : system.LongInt;const p2 : Array of system.Byte);
// CHECK-NEXT: {{^}}function F(var p1;out p2 : system.Byte) : system.LongInt;
// CHECK-NEXT: {{^}}public
// CHECK-NEXT: {{^}}  function InterfaceVMTOffset : word; override;
// CHECK-NEXT: {{^}} end;
// In a program each class gets its bodies right after its declaration: slot 0
// describes the result, one slot per visible parameter with its position
// among all parameters (Self is the first) and, for an open array, its
// high bound.
// CHECK:      Parsing internally generated code: function [[FOO]].InterfaceVMTOffset : word;
// CHECK-NEXT: {{^}}begin
// CHECK-NEXT: {{^}}  result:=3;
// CHECK-NEXT: {{^}}end;
// CHECK:      Parsing internally generated code: procedure [[FOO]].A( p1 : system.LongInt;const p2 : Array of system.Byte);
// CHECK-NEXT: {{^}}var
// CHECK-NEXT: {{^}}  data : array[0..2] of System.TInterfaceThunk.TArgData;
// CHECK-NEXT: {{^}}begin
// CHECK-NEXT: {{^}}  data[0].addr:=nil;
// CHECK-NEXT: {{^}}  data[0].info:=nil;
// CHECK-NEXT: {{^}}  data[0].idx:=-1;
// CHECK-NEXT: {{^}}  data[0].ahigh:=-1;
// CHECK-NEXT: {{^}}  data[1].addr:=@p1;
// CHECK-NEXT: {{^}}  data[1].idx:=1;
// CHECK-NEXT: {{^}}  data[1].info:=TypeInfo(p1);
// CHECK-NEXT: {{^}}  data[1].ahigh:=-1;
// CHECK-NEXT: {{^}}  data[2].addr:=@p2;
// CHECK-NEXT: {{^}}  data[2].idx:=2;
// CHECK-NEXT: {{^}}  data[2].info:=TypeInfo(p2);
// CHECK-NEXT: {{^}}  data[2].ahigh:=High(p2);
// CHECK-NEXT: {{^}}  Thunk(3,2,@Data);
// CHECK-NEXT: {{^}}end;
// The open array's high bound is a hidden parameter: the next visible
// parameter counts it.
// CHECK:      Parsing internally generated code: function [[FOO]].F(var p1;out p2 : system.Byte) : system.LongInt;
// CHECK-NEXT: {{^}}var
// CHECK-NEXT: {{^}}  data : array[0..2] of System.TInterfaceThunk.TArgData;
// CHECK-NEXT: {{^}}  res : system.LongInt;
// CHECK-NEXT: {{^}}begin
// CHECK-NEXT: {{^}}  data[0].addr:=@Res;
// CHECK-NEXT: {{^}}  data[0].info:=TypeInfo(Res);
// CHECK-NEXT: {{^}}  data[0].idx:=-1;
// CHECK-NEXT: {{^}}  data[0].ahigh:=-1;
// CHECK-NEXT: {{^}}  data[1].addr:=@p1;
// CHECK-NEXT: {{^}}  data[1].idx:=1;
// CHECK-NEXT: {{^}}  data[1].info:=Nil;
// CHECK-NEXT: {{^}}  data[1].ahigh:=-1;
// CHECK-NEXT: {{^}}  data[2].addr:=@p2;
// CHECK-NEXT: {{^}}  data[2].idx:=2;
// CHECK-NEXT: {{^}}  data[2].info:=TypeInfo(p2);
// CHECK-NEXT: {{^}}  data[2].ahigh:=-1;
// CHECK-NEXT: {{^}}  Thunk(4,2,@Data);
// CHECK-NEXT: {{^}}  Result:=res;
// CHECK-NEXT: {{^}}end;
  IEmpty = interface(IFoo)
  end;
// CHECK:      Parsing internally generated code: type
// CHECK-NEXT: [[EMPTY:_t_hidden[0-9]+IEmpty]] = class([[FOO]],IEmpty)
// CHECK-NEXT: protected
// CHECK-NEXT: {{^}} end;
// IEmpty's class implements nothing itself; IBar's only its own method.
// CHECK-NOT:  [[EMPTY]].
  IBar = interface(IFoo)
    procedure G;
  end;
// CHECK:      Parsing internally generated code: type
// CHECK-NEXT: [[BAR:_t_hidden[0-9]+IBar]] = class([[FOO]],IBar)
// CHECK-NEXT: protected
// CHECK-NEXT: {{^}}procedure G;
// CHECK-NEXT: {{^}}public
// CHECK-NEXT: {{^}}  function InterfaceVMTOffset : word; override;
// CHECK-NEXT: {{^}} end;
// CHECK:      Parsing internally generated code: function [[BAR]].InterfaceVMTOffset : word;
// CHECK-NEXT: {{^}}begin
// CHECK-NEXT: {{^}}  result:=5;
// CHECK:      Parsing internally generated code: procedure [[BAR]].G;
// CHECK-NEXT: {{^}}var
// CHECK-NEXT: {{^}}  data : array[0..0] of System.TInterfaceThunk.TArgData;
// CHECK:      {{^}}  Thunk(5,0,@Data);
// CHECK-NOT:  [[BAR]].A
{$interfaces corba}
  // A CORBA interface has no IUnknown methods before its own: its first
  // method has index 0 and no InterfaceVMTOffset is needed.
  ICorba = interface
    function Y(o: TObject): Pointer;
  end;
// CHECK:      Parsing internally generated code: type
// CHECK-NEXT: [[CORBA:_t_hidden[0-9]+ICorba]] = class(TInterfaceThunk,ICorba)
// CHECK-NEXT: protected
// CHECK-NEXT: {{^}}function Y( p1 : system.TObject) : system.Pointer;
// CHECK-NEXT: {{^}} end;
// CHECK:      Parsing internally generated code: function [[CORBA]].Y( p1 : system.TObject) : system.Pointer;
// CHECK:      {{^}}  Thunk(0,1,@Data);

{$interfaces com}
  // Dispatch interfaces and interfaces without type information get none.
  IDisp = dispinterface
    ['{6C3A1D56-0B47-4C53-9E3B-29B5B1E0A001}']
    procedure D;
  end;
{$M-}
  IPlain = interface
    procedure P;
  end;
// CHECK-NOT: class({{.*}}IDisp)
// CHECK-NOT: class({{.*}}IPlain)

// The invoke helpers: named after the interface, the method and its index
// in the interface's definition list; each argument is read through a
// pointer type, an open array through a dynamic array of its elements.
// CHECK:      Parsing internally generated code: procedure __invoke_helper__IFoo__A_[[#]](Instance : Pointer; Args : PPointer);
// CHECK-NEXT: {{^}}Type
// CHECK-NEXT: {{^}}  tp1 = ^system.LongInt;
// CHECK-NEXT: {{^}}  tpa2 = Array of system.Byte;
// CHECK-NEXT: {{^}}  tp2 = ^tpa2;
// CHECK-NEXT: {{^}}begin
// CHECK-NEXT: {{^}}  IFoo(Instance).A(tp1(Args[1])^,tp2(Args[2])^);
// CHECK-NEXT: {{^}}end;
// CHECK:      Parsing internally generated code: procedure __invoke_helper__IFoo__F_[[#]](Instance : Pointer; Args : PPointer);
// CHECK-NEXT: {{^}}Type
// CHECK-NEXT: {{^}}  tp1 = pointer;
// CHECK-NEXT: {{^}}  tp2 = ^system.Byte;
// CHECK-NEXT: {{^}}  tr = ^system.LongInt;
// CHECK-NEXT: {{^}}begin
// CHECK-NEXT: {{^}}  TR(args[0])^:=IFoo(Instance).F(tp1(Args[1])^,tp2(Args[2])^);
// CHECK-NEXT: {{^}}end;
// CHECK:      Parsing internally generated code: procedure __invoke_helper__IBar__G_0(Instance : Pointer; Args : PPointer);
// CHECK-NEXT: {{^}}begin
// CHECK-NEXT: {{^}}  IBar(Instance).G();
// CHECK-NEXT: {{^}}end;
// CHECK:      Parsing internally generated code: procedure __invoke_helper__ICorba__Y_0(Instance : Pointer; Args : PPointer);
// CHECK-NOT:  __invoke_helper__IPlain
// CHECK-NOT:  __invoke_helper__IDisp
// CHECK-NOT: not implemented
begin
end.
