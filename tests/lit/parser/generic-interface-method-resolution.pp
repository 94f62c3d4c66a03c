// In mode delphi an interface method resolution clause may name a
// specialised generic interface by its type arguments: each clause maps
// the method of that specialisation only, for arguments of the system
// unit, of the program and for more than one argument.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -vq -FE%t %s | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: %wasi-run %t/generic-interface-method-resolution.wasm | FileCheck %s --match-full-lines
// COMPILE-NOT: Interface identifier expected
// CHECK:      bar of integer
// CHECK-NEXT: bar of boolean
// CHECK-NEXT: bar of point
// CHECK-NEXT: 42 TRUE
// CHECK-NEXT: 3,4
// CHECK-NEXT: stored 7 FALSE
{$mode delphi}
program genintfres;
type
  TPoint = record
    X, Y: Integer;
  end;
  IFoo<T> = interface
    procedure Bar;
    function Get: T;
  end;
  IPair<K, V> = interface
    procedure Put(const Key: K; const Value: V);
  end;
  TC = class(TInterfacedObject, IFoo<Integer>, IFoo<Boolean>, IFoo<TPoint>, IPair<Integer, Boolean>)
    procedure IFoo<Integer>.Bar = BarInt;
    function IFoo<Integer>.Get = GetInt;
    procedure IFoo<Boolean>.Bar = BarBool;
    function IFoo<Boolean>.Get = GetBool;
    procedure IFoo<TPoint>.Bar = BarPoint;
    function IFoo<TPoint>.Get = GetPoint;
    procedure IPair<Integer, Boolean>.Put = Store;
    procedure BarInt;
    procedure BarBool;
    procedure BarPoint;
    function GetInt: Integer;
    function GetBool: Boolean;
    function GetPoint: TPoint;
    procedure Store(const Key: Integer; const Value: Boolean);
  end;

procedure TC.BarInt; begin writeln('bar of integer'); end;
procedure TC.BarBool; begin writeln('bar of boolean'); end;
procedure TC.BarPoint; begin writeln('bar of point'); end;
function TC.GetInt: Integer; begin Result := 42; end;
function TC.GetBool: Boolean; begin Result := True; end;
function TC.GetPoint: TPoint; begin Result.X := 3; Result.Y := 4; end;
procedure TC.Store(const Key: Integer; const Value: Boolean); begin writeln('stored ', Key, ' ', Value); end;

var
  c: TC;
  fi: IFoo<Integer>;
  fb: IFoo<Boolean>;
  fp: IFoo<TPoint>;
  pr: IPair<Integer, Boolean>;
  p: TPoint;
begin
  c := TC.Create;
  fi := c;
  fb := c;
  fp := c;
  pr := c;
  fi.Bar;
  fb.Bar;
  fp.Bar;
  writeln(fi.Get, ' ', fb.Get);
  p := fp.Get;
  writeln(p.X, ',', p.Y);
  pr.Put(7, False);
end.
