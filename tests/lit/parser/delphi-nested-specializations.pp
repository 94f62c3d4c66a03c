// In Delphi mode a specialisation may be the type argument of another one,
// and ">>" (also "> >" and ">>>") closes the argument lists it ends: in type
// declarations, variable, field, constant, parameter and result types, in
// the bodies of generic methods, and in expressions, where ">>" is otherwise
// the shift operator.  The deliberate mismatches at the end show the types
// that were built.
// RUN: not %zek -vq %s 2>&1 | FileCheck %s
{$mode delphi}
program nestedspec;
type
  TA<T> = record x: T; end;
  TP<T, U> = record a: T; b: U; end;
  TC<T> = class
    f: T;
    constructor Create;
    function Pair(p: TA<TA<T>>): TA<TA<TA<T>>>;
  end;
  TL = TC<TC<Integer>>;
  TSpaced = TA<TA<Integer> >;
  TThree = TA<TA<TA<Integer>>>;
  TMixed = TP<TA<Integer>, TP<Integer, TA<Byte>>>;
  TRec = record f: TA<TA<Integer>>; end;
const
  k: TA<TA<Integer>> = (x: (x: 3));
constructor TC<T>.Create; begin end;
function TC<T>.Pair(p: TA<TA<T>>): TA<TA<TA<T>>>;
var l: TA<TA<T>>;
begin
  l := p;
  Result.x := l;
end;
function Make: TC<TC<Integer>>;
begin
  Result := TC<TC<Integer>>.Create;
  Result.f := TC<Integer>.Create;
end;
procedure Use(p: TA<TA<Integer>>; out q: TC<TC<Integer>>);
begin
  q := TC<TC<Integer> >.Create;
  q.f := TC<Integer>.Create;
  q.f.f := p.x.x;
end;
var
  c: TC<Integer>;
  w: TL;
  three: TC<TC<TC<Integer>>>;
  r: TThree;
  s: TSpaced;
  m: TMixed;
  rec: TRec;
  n: Integer;
  o: TObject;
  b: Boolean;
begin
  c := TC<Integer>.Create;
  r := c.Pair(k);
  Use(k, w);
  w := Make;
  three := TC<TC<TC<Integer>>>.Create;
  three.f := TC<TC<Integer>>.Create;
  r.x.x.x := k.x.x + w.f.f + three.f.f.f;
  s := k;
  rec.f := s;
  m.b.b.x := 1;
  n := SizeOf(TA<TA<Integer>>) + SizeOf(TP<Integer, TA<Integer>>);
  o := three;
  b := o is TC<TC<TC<Integer>>>;
  three := o as TC<TC<TC<Integer>>>;
  n := n >> 1;
  n := (n shl 4) >> 2;
  // CHECK: delphi-nested-specializations.pp([[@LINE+1]],{{[0-9]+}}) Error: (4001) Incompatible types: got "TA<nestedspec.TA<nestedspec.TA<system.LongInt>>>" expected "TA<nestedspec.TA<system.LongInt>>"
  s := r;
  // CHECK-NEXT: delphi-nested-specializations.pp([[@LINE+1]],{{[0-9]+}}) Error: (4001) Incompatible types: got "TC<nestedspec.TC<system.LongInt>>" expected "TC<nestedspec.TC<nestedspec.TC<system.LongInt>>>"
  three := TC<TC<Integer>>.Create;
  // CHECK-NEXT: delphi-nested-specializations.pp([[@LINE+1]],{{[0-9]+}}) Error: (4001) Incompatible types: got "TA<system.Byte>" expected "LongInt"
  n := m.b.b;
  // CHECK-NEXT: Fatal: (10026) There were 3 errors compiling module, stopping
end.
