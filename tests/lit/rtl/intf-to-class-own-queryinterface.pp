// is and as from an interface to a class find the object also when the
// class implements IUnknown itself and its QueryInterface answers through
// GetInterface; TInterfacedObject still answers, and a QueryInterface that
// does not ask GetInterface still gives FALSE and run-time error 219.
// RUN: rm -rf %t && mkdir -p %t
// RUN: sh %S/../nodes/Inputs/each-configuration.sh "%zek" "%wasi-run" %s %t | FileCheck %s --match-full-lines
// RUN: sh -c '%zek -O- -FE%t -o%t/none.wasm %s > %t/none.txt && %wasi-run %t/none.wasm; echo "exit code $?"' | FileCheck %s --match-full-lines
// CHECK:      42
// CHECK-NEXT: TRUE
// CHECK-NEXT: 1
// CHECK-NEXT: sub TRUE FALSE
// CHECK-NEXT: interfaced TRUE 7
// CHECK-NEXT: own answer FALSE
// CHECK:      exit code 219
{$mode objzek}
program intftoclassownqi;
type
  IFoo = interface
    ['{A1B2C3D4-0001-0002-0003-000000000001}']
    function Foo: LongInt;
  end;
  TFoo = class(TObject, IUnknown, IFoo)
    FRefs: LongInt;
    function QueryInterface(const iid: TGUID; var obj): HRESULT;
    function _AddRef: LongInt;
    function _Release: LongInt;
    function Foo: LongInt;
  end;
  TSubFoo = class(TFoo) end;
  TOther = class end;
  TPlain = class(TInterfacedObject, IFoo)
    function Foo: LongInt;
  end;
  TClosed = class(TObject, IUnknown, IFoo)
    FRefs: LongInt;
    function QueryInterface(const iid: TGUID; var obj): HRESULT;
    function _AddRef: LongInt;
    function _Release: LongInt;
    function Foo: LongInt;
  end;
function TFoo.QueryInterface(const iid: TGUID; var obj): HRESULT;
begin
  if GetInterface(iid, obj) then Result := 0 else Result := HRESULT($80004002);
end;
function TFoo._AddRef: LongInt; begin Inc(FRefs); Result := FRefs; end;
function TFoo._Release: LongInt; begin Dec(FRefs); Result := FRefs; end;
function TFoo.Foo: LongInt; begin Result := 42; end;
function TPlain.Foo: LongInt; begin Result := 7; end;
function TClosed.QueryInterface(const iid: TGUID; var obj): HRESULT;
begin
  Pointer(obj) := nil;
  Result := HRESULT($80004002);
end;
function TClosed._AddRef: LongInt; begin Result := -1; end;
function TClosed._Release: LongInt; begin Result := -1; end;
function TClosed.Foo: LongInt; begin Result := 0; end;
var
  o: TFoo;
  f, g, h, k: IFoo;
begin
  o := TFoo.Create;
  f := o;
  writeln(f.Foo);
  writeln(f is TFoo);
  writeln((f as TFoo).FRefs);
  g := TSubFoo.Create;
  writeln('sub ', g is TFoo, ' ', g is TOther);
  h := TPlain.Create;
  writeln('interfaced ', h is TPlain, ' ', (h as TPlain).Foo);
  k := TClosed.Create;
  writeln('own answer ', k is TClosed);
  writeln((k as TClosed).FRefs);
end.
