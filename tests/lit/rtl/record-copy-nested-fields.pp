// A record, object or static array that holds records with a Copy operator
// is copied part by part: the operator copies each such record (here it
// adds 100 or "+"), and every other byte, string and reference comes over
// as it is: fields before, between and after them, two-dimensional arrays,
// the fields of an object's parent, elements of a dynamic array.  A source
// that only the destination keeps alive (a child copied over its parent)
// and a record too large for the runtime's own buffer are copied whole.
// RUN: rm -rf %t && mkdir -p %t
// RUN: sh %S/../nodes/Inputs/each-configuration.sh "%zek" "%wasi-run" %s %t | FileCheck %s --match-full-lines --strict-whitespace
// CHECK:record 1 102 3 100 101 110 111 str
// CHECK-NEXT:object 105 6 107
// CHECK-NEXT:element 202 str 3
// CHECK-NEXT:from element 302 str
// CHECK-NEXT:child kid k+ 0
// CHECK-NEXT:large b+ t 99
// CHECK-NEXT:exit code 0
program recordcopynestedfields;
{$mode objzek}{$H+}
{$modeswitch advancedrecords}
type
  TC = record
    V: Integer;
    class operator Copy(constref src: TC; var dst: TC);
  end;
  TS = record
    V: string;
    class operator Copy(constref src: TS; var dst: TS);
  end;
  TOuter = record
    A: Byte;
    C: TC;
    B: Int64;
    G: array[0..1, 0..1] of TC;
    S: string;
  end;
  TObj = object
    C: TC;
    W: Integer;
  end;
  TKid = object(TObj)
    C2: TC;
  end;
  TNode = record
    Name: string;
    Kids: array of TNode;
    C: TS;
  end;
  TBig = record
    C: TS;
    Pad: array[0..99] of Int64;
    T: string;
  end;

class operator TC.Copy(constref src: TC; var dst: TC);
begin
  dst.V := src.V + 100;
end;

class operator TS.Copy(constref src: TS; var dst: TS);
begin
  dst.V := src.V + '+';
end;

procedure Run;
var
  x, y: TOuter;
  o1, o2: TKid;
  d: array of TOuter;
  n: TNode;
  b1, b2: TBig;
  i, j: Integer;
begin
  x.A := 1; x.C.V := 2; x.B := 3; x.S := 'str';
  for i := 0 to 1 do
    for j := 0 to 1 do
      x.G[i, j].V := i * 10 + j;
  y := x;
  writeln('record ', y.A, ' ', y.C.V, ' ', y.B, ' ', y.G[0, 0].V, ' ', y.G[0, 1].V, ' ',
    y.G[1, 0].V, ' ', y.G[1, 1].V, ' ', y.S);
  o1.C.V := 5; o1.W := 6; o1.C2.V := 7;
  o2 := o1;
  writeln('object ', o2.C.V, ' ', o2.W, ' ', o2.C2.V);
  SetLength(d, 2);
  d[0] := x;
  d[1] := d[0];
  writeln('element ', d[1].C.V, ' ', d[1].S, ' ', d[1].B);
  y := d[1];
  d := nil;
  writeln('from element ', y.C.V, ' ', y.S);
  n.Name := 'root'; n.C.V := 'r';
  SetLength(n.Kids, 1);
  n.Kids[0].Name := 'kid'; n.Kids[0].C.V := 'k';
  n := n.Kids[0];
  writeln('child ', n.Name, ' ', n.C.V, ' ', Length(n.Kids));
  b1.C.V := 'b'; b1.T := 't';
  for i := 0 to 99 do
    b1.Pad[i] := i;
  b2 := b1;
  writeln('large ', b2.C.V, ' ', b2.T, ' ', b2.Pad[99]);
end;

begin
  Run;
end.
