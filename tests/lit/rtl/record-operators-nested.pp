// The management operators of a record run where the record is held in
// place by another record, an old-style object, a static array, a dynamic
// array or a class instance, as where it stands alone.  Each line names a
// construct and the calls it made, in order: I(nitialize), F(inalize),
// A(ddRef) with the record's number, and C(opy) with the numbers of source
// and destination.  Assignment calls Copy (never AddRef or Finalize); a
// bitwise copy into a new place (value parameter, Copy, concatenation,
// SetLength of a shared array) calls AddRef.  Default(T) of a record whose
// Initialize operator runs, or of a static array of them, is a variable
// initialised once at start-up (numbers 1 to 4 here), copied with Copy and
// finalised at the end, as are static arrays among the program's variables.
// RUN: rm -rf %t && mkdir -p %t
// RUN: sh %S/../nodes/Inputs/each-configuration.sh "%zek" "%wasi-run" %s %t | FileCheck %s --match-full-lines --strict-whitespace
// CHECK:start: I1 I2 I3 I4 I5 I6 I7
// CHECK-NEXT:locals: I8 I9 I10 I11 I12 I13 I14 I15 I16 I17 I18 I19 I20 I21
// CHECK-NEXT:assign rec: C8>9
// CHECK-NEXT:assign nested: C10>11
// CHECK-NEXT:assign nested2: C12>13
// CHECK-NEXT:assign array: C14>16 C15>17
// CHECK-NEXT:value rec: A8 in F8
// CHECK-NEXT:value nested: A10 in F10
// CHECK-NEXT:value array: A14 A15 in F14 F15
// CHECK-NEXT:result rec: body C21>8
// CHECK-NEXT:result nested: body C20>10
// CHECK-NEXT:result array: body C18>14 C19>15
// CHECK-NEXT:scope: I22 I23 I24 I25 body F22 F23 F24 F25
// CHECK-NEXT:out nested: F10 I26 in
// CHECK-NEXT:object: I27 body F27
// CHECK-NEXT:setlength: I28 I29
// CHECK-NEXT:copy: A28 A29
// CHECK-NEXT:concat: A28 A29 A28 A29 F28 F29
// CHECK-NEXT:setlength nested: I30
// CHECK-NEXT:clear: F28 F29 F28 F29
// CHECK-NEXT:assign elem: C8>28
// CHECK-NEXT:setlength shared: A28 A29 I31
// CHECK-NEXT:clear all: F28 F29 F31 F28 F29 F30
// CHECK-NEXT:class create: I32 I33
// CHECK-NEXT:class free: F32 F33
// CHECK-NEXT:default rec: C1>8
// CHECK-NEXT:default nested: C2>26
// CHECK-NEXT:default array: C3>14 C4>15
// CHECK-NEXT:end run: F18 F19 F20 F21 F8 F9 F26 F11 F12 F13 F14 F15 F16 F17
// CHECK-NEXT:after: F1
// CHECK-NEXT:after: F2
// CHECK-NEXT:after: F3
// CHECK-NEXT:after: F4
// CHECK-NEXT:after: F5
// CHECK-NEXT:after: F6
// CHECK-NEXT:after: F7
// CHECK-NEXT:exit code 0
program recordoperatorsnested;
{$mode objzek}{$H+}
{$modeswitch advancedrecords}{$modeswitch arrayoperators}
type
  TM = record
    Id: Integer;
    class operator Initialize(var r: TM);
    class operator Finalize(var r: TM);
    class operator AddRef(var r: TM);
    class operator Copy(constref src: TM; var dst: TM);
  end;
  TN = record
    X: Integer;
    M: TM;
  end;
  TNN = record
    N: TN;
  end;
  TA = array[0..1] of TM;
  TD = array of TM;
  TDN = array of TN;
  TC = class
    M: TM;
    N: TN;
  end;
var
  Log: string;
  NextId: Integer;
  Direct: Boolean;

function IStr(i: Integer): string;
begin
  Str(i, IStr);
end;

procedure Note(const s: string);
begin
  if Direct then
  begin
    writeln('after: ', s);
    exit;
  end;
  if Log <> '' then Log := Log + ' ';
  Log := Log + s;
end;

class operator TM.Initialize(var r: TM);
begin
  Inc(NextId);
  r.Id := NextId;
  Note('I' + IStr(r.Id));
end;
class operator TM.Finalize(var r: TM);
begin
  Note('F' + IStr(r.Id));
end;
class operator TM.AddRef(var r: TM);
begin
  Note('A' + IStr(r.Id));
end;
class operator TM.Copy(constref src: TM; var dst: TM);
begin
  Note('C' + IStr(src.Id) + '>' + IStr(dst.Id));
end;

procedure Show(const what: string);
begin
  writeln(what, ': ', Log);
  Log := '';
end;

procedure ValM(m: TM); begin Note('in'); end;
procedure ValN(n: TN); begin Note('in'); end;
procedure ValA(a: TA); begin Note('in'); end;
function RetM: TM; begin Note('body'); end;
function RetN: TN; begin Note('body'); end;
function RetA: TA; begin Note('body'); end;

procedure Scope;
var n: TN; nn: TNN; a: TA;
begin
  n.X := 1; nn.N.X := 2; if a[1].Id < 0 then Note('negative');
  Note('body');
end;
procedure OutN(out n: TN); begin Note('in'); end;
type TObj = object M: TM; end;
procedure ObjScope;
var o: TObj;
begin
  o.M.Id := o.M.Id;
  Note('body');
end;

procedure Run;
var
  m1, m2: TM;
  n1, n2: TN;
  nn1, nn2: TNN;
  a1, a2: TA;
  d1, d2: TD;
  dn: TDN;
  c: TC;
begin
  Show('locals');
  m2 := m1; Show('assign rec');
  n2 := n1; Show('assign nested');
  nn2 := nn1; Show('assign nested2');
  a2 := a1; Show('assign array');
  ValM(m1); Show('value rec');
  ValN(n1); Show('value nested');
  ValA(a1); Show('value array');
  m1 := RetM; Show('result rec');
  n1 := RetN; Show('result nested');
  a1 := RetA; Show('result array');
  Scope; Show('scope');
  OutN(n1); Show('out nested');
  ObjScope; Show('object');
  SetLength(d1, 2); Show('setlength');
  d2 := Copy(d1); Show('copy');
  d2 := d1 + d1; Show('concat');
  SetLength(dn, 1); Show('setlength nested');
  d2 := nil; Show('clear');
  d1[0] := m1; Show('assign elem');
  d2 := d1; SetLength(d2, 3); Show('setlength shared');
  d2 := nil; d1 := nil; dn := nil; Show('clear all');
  c := TC.Create; Show('class create');
  c.Free; Show('class free');
  m1 := Default(TM); Show('default rec');
  n1 := Default(TN); Show('default nested');
  a1 := Default(TA); Show('default array');
end;

var
  GA: TA;
  GN: TN;

begin
  if GA[1].Id + GN.M.Id = 0 then Note('zero');
  Show('start');
  Run;
  Show('end run');
  Direct := True;
end.
