// The management operators of a record run where the record is held in
// place by another record, an old-style object, a static array, a dynamic
// array or a class instance, as where it stands alone.  Each line names a
// construct and the calls it made, in order: I(nitialize), F(inalize),
// A(ddRef) with the record's number, and C(opy) with the numbers of source
// and destination.  Assignment calls Copy (never AddRef or Finalize); a
// bitwise copy into a new place (value parameter, Copy, concatenation,
// SetLength of a shared array) calls AddRef.  Default(T) of a record whose
// Initialize operator runs is a variable initialised once at start-up
// (numbers 1 and 2 here), copied with Copy and finalised at the end.
// RUN: rm -rf %t && mkdir -p %t
// RUN: sh %S/../nodes/Inputs/each-configuration.sh "%zek" "%wasi-run" %s %t | FileCheck %s --match-full-lines --strict-whitespace
// CHECK:locals: I1 I2 I3 I4 I5 I6 I7 I8 I9 I10 I11 I12 I13 I14 I15 I16
// CHECK-NEXT:assign rec: C3>4
// CHECK-NEXT:assign nested: C5>6
// CHECK-NEXT:assign nested2: C7>8
// CHECK-NEXT:assign array: C9>11 C10>12
// CHECK-NEXT:value rec: A3 in F3
// CHECK-NEXT:value nested: A5 in F5
// CHECK-NEXT:value array: A9 A10 in F9 F10
// CHECK-NEXT:result rec: body C16>3
// CHECK-NEXT:result nested: body C15>5
// CHECK-NEXT:result array: body C13>9 C14>10
// CHECK-NEXT:scope: I17 I18 I19 I20 body F17 F18 F19 F20
// CHECK-NEXT:out nested: F5 I21 in
// CHECK-NEXT:object: I22 body F22
// CHECK-NEXT:setlength: I23 I24
// CHECK-NEXT:copy: A23 A24
// CHECK-NEXT:concat: A23 A24 A23 A24 F23 F24
// CHECK-NEXT:setlength nested: I25
// CHECK-NEXT:clear: F23 F24 F23 F24
// CHECK-NEXT:assign elem: C3>23
// CHECK-NEXT:setlength shared: A23 A24 I26
// CHECK-NEXT:clear all: F23 F24 F26 F23 F24 F25
// CHECK-NEXT:class create: I27 I28
// CHECK-NEXT:class free: F27 F28
// CHECK-NEXT:default rec: C1>3
// CHECK-NEXT:default nested: C2>21
// CHECK-NEXT:end run: F13 F14 F15 F16 F3 F4 F21 F6 F7 F8 F9 F10 F11 F12
// CHECK-NEXT:after: F1
// CHECK-NEXT:after: F2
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
end;

begin
  Run;
  Show('end run');
  Direct := True;
end.
