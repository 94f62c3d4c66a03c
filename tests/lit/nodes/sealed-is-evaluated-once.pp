// is against a sealed class tests the instance's class table inline; an
// instance that is a call, an array element or a field is read once, into
// a temp the test reads twice.  as with a sealed class on the same
// operands, and is against a class reference a call returns, give the
// same answers.
// RUN: rm -rf %t && mkdir -p %t
// RUN: sh %S/Inputs/each-configuration.sh "%zek" "%wasi-run" %s %t | FileCheck %s --match-full-lines
// RUN: sh -c '%zek -O- -FE%t -o%t/none.wasm %s > %t/none.txt && %wasi-run %t/none.wasm; echo "exit code $?"' | FileCheck %s --match-full-lines
// CHECK:      mk called
// CHECK-NEXT: TRUE
// CHECK-NEXT: mknil called
// CHECK-NEXT: FALSE
// CHECK-NEXT: TRUE TRUE TRUE TRUE FALSE
// CHECK-NEXT: mk called
// CHECK-NEXT: as call TRUE
// CHECK-NEXT: as element TRUE TRUE TRUE
// CHECK-NEXT: mkref called
// CHECK-NEXT: by reference TRUE
// CHECK-NEXT: exit code 0
{$mode objzek}
program sealedisevaluatedonce;
type
  TLeaf = class sealed(TObject) end;
  TLeafClass = class of TLeaf;
  TRec = record l: TLeaf; end;
  THolder = class l: TLeaf; end;
function mk: TLeaf; begin writeln('mk called'); Result := TLeaf.Create; end;
function mknil: TLeaf; begin writeln('mknil called'); Result := nil; end;
function mkref: TLeafClass; begin writeln('mkref called'); Result := TLeaf; end;
var
  arr: array[0..2] of TLeaf;
  i: integer;
  r: TRec;
  h: THolder;
  pr: ^TRec;
  b: Boolean;
begin
  for i := 0 to 2 do arr[i] := TLeaf.Create;
  i := 1; r.l := arr[0]; h := THolder.Create; h.l := arr[2]; pr := @r;
  b := mk is TLeaf;
  writeln(b);
  writeln(mknil is TLeaf);
  arr[2] := nil;
  writeln(arr[i] is TLeaf, ' ', r.l is TLeaf, ' ', h.l is TLeaf, ' ', pr^.l is TLeaf, ' ',
    arr[i + 1] is TLeaf);
  b := (mk as TLeaf) <> nil;
  writeln('as call ', b);
  writeln('as element ', (arr[i] as TLeaf) = arr[1], ' ', (h.l as TLeaf) = h.l, ' ',
    (pr^.l as TLeaf) = r.l);
  b := arr[0] is mkref();
  writeln('by reference ', b);
end.
