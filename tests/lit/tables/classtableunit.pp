// The object file of a unit with classes, an interface and an old-style
// object is a valid WebAssembly object that defines the class tables, the
// interface's GUID data and their "$indirect" cells, and refers to the
// parent's class table of the system unit through its cell.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -FE%t -FU%t %s | FileCheck %s --allow-empty --check-prefix=COMPILE --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: wasm-validate %t/classtableunit.o
// RUN: wasm-objdump -x %t/classtableunit.o | FileCheck %s
// COMPILE-NOT: not implemented
// CHECK-DAG: D <IID_$CLASSTABLEUNIT_$$_ISHAPE> segment={{[0-9]+}} offset=0 size=16 [ binding=global
// CHECK-DAG: D <IIDSTR_$CLASSTABLEUNIT_$$_ISHAPE> segment={{[0-9]+}} offset=0 size=39 [ binding=global
// CHECK-DAG: D <VMT_$CLASSTABLEUNIT_$$_TSHAPE> segment={{[0-9]+}} offset=0 size={{[0-9]+}} [ binding=global
// CHECK-DAG: D <VMT_$CLASSTABLEUNIT_$$_TSQUARE> segment={{[0-9]+}} offset=0 size={{[0-9]+}} [ binding=global
// CHECK-DAG: D <VMT_$CLASSTABLEUNIT_$$_TSQUARE$indirect>
// The object's table: sizes, parent, one slot, end mark.
// CHECK-DAG: D <VMT_$CLASSTABLEUNIT_$$_TCOUNTER> segment={{[0-9]+}} offset=0 size=20 [ binding=global
// CHECK-DAG: D <VMT_$SYSTEM_$$_TINTERFACEDOBJECT$indirect> [ undefined
// The abstract method gets a body of its own, which its slot names.
// CHECK-DAG: F <CLASSTABLEUNIT$_$TSHAPE_$__$$_AREA$$LONGINT> func={{[0-9]+}} [ binding=global
// CHECK-DAG: R_WASM_TABLE_INDEX_I32 {{.*}} <CLASSTABLEUNIT$_$TSHAPE_$__$$_AREA$$LONGINT>
// CHECK-DAG: <env.SYSTEM_$$_ABSTRACTERROR>
{$mode objzek}
unit classtableunit;
interface
type
  IShape = interface
    ['{6F1E0C2A-1B3D-4E5F-8A9B-0C1D2E3F4A5B}']
    function Area: LongInt;
  end;
  TShape = class(TInterfacedObject, IShape)
    function Area: LongInt; virtual; abstract;
  end;
  TSquare = class(TShape)
    Side: LongInt;
    function Area: LongInt; override;
  end;
  TCounter = object
    n: LongInt;
    constructor Init;
    procedure Step; virtual;
  end;
implementation
function TSquare.Area: LongInt; begin Result := Side * Side; end;
constructor TCounter.Init; begin n := 0; end;
procedure TCounter.Step; begin Inc(n); end;
end.
