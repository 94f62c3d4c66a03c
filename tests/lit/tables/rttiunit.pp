// The types of a unit's interface get their type information: a full
// table ("RTTI_") for each named type, and a separate initialisation
// table ("INIT_") for a record, each with its "$indirect" cell; the object
// validates.  A Cardinal copy stores its bounds 0 and -1; an enumeration
// lists its names and the unit's name.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -FE%t -FU%t %s
// RUN: wasm-validate %t/rttiunit.o
// RUN: wasm-objdump -x %t/rttiunit.o | FileCheck %s
// CHECK:      segment[{{[0-9]+}}] <.data.n_RTTI_$RTTIUNIT_$$_TCARD>
// CHECK-NEXT:   - {{[0-9a-f]+}}: 0105 5443 6172 6400 0000 0005 0000 0000  ..TCard.........
// CHECK-NEXT:   - {{[0-9a-f]+}}: ffff ffff
// CHECK:      segment[{{[0-9]+}}] <.data.n_RTTI_$RTTIUNIT_$$_TCOLOR>
// CHECK-NEXT:   - {{[0-9a-f]+}}: 0306 5443 6f6c 6f72 0000 0000 0500 0000  ..TColor........
// CHECK-NEXT:   - {{[0-9a-f]+}}: 0002 0000 0000 0000 0003 5265 6405 4772  ..........Red.Gr
// CHECK-NEXT:   - {{[0-9a-f]+}}: 6565 6e04 426c 7565 0872 7474 6975 6e69  een.Blue.rttiuni
// CHECK-DAG:  D <RTTI_$RTTIUNIT_$$_TCARD> segment={{[0-9]+}} offset=0 size=20 [ binding=global
// CHECK-DAG:  D <RTTI_$RTTIUNIT_$$_TCOLOR> segment={{[0-9]+}} offset=0 size=50 [ binding=global
// CHECK-DAG:  D <RTTI_$RTTIUNIT_$$_TPAIR> segment=
// CHECK-DAG:  D <INIT_$RTTIUNIT_$$_TPAIR> segment=
// CHECK-DAG:  D <RTTI_$RTTIUNIT_$$_PPAIR> segment=
// CHECK-DAG:  D <RTTI_$RTTIUNIT_$$_TNAMES> segment=
// CHECK-DAG:  D <RTTI_$RTTIUNIT_$$_TNOTIFY> segment=
// CHECK-DAG:  D <RTTI_$RTTIUNIT_$$_TCARD$indirect> segment=
// CHECK-DAG:  D <INIT_$RTTIUNIT_$$_TPAIR$indirect> segment=
// CHECK-DAG:  D <RTTI_$SYSTEM_$$_ANSISTRING$indirect> [ undefined
unit rttiunit;

interface

type
  TCard = type Cardinal;
  TColor = (Red, Green, Blue);
  PPair = ^TPair;
  TPair = record
    Key: AnsiString;
    Next: PPair;
  end;
  TNames = array of AnsiString;
  TNotify = procedure(Sender: TObject) of object;

implementation

end.
