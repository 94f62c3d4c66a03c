// A generic class whose fields, parameters, results and locals name other
// specialisations of itself (TC<Byte> inside TC<T>) can be specialised: each
// specialisation replays the generic's declaration inside the replay of
// another, and the outer replay goes on where it was.  The deliberate
// mismatches at the end show the types that were built.
// RUN: not %zek -vq %s 2>&1 | FileCheck %s
{$mode delphi}
program selfspec;
type
  TC<T> = class
    f: T;
    g: TC<Byte>;
    function W(p: TC<Word>): TC<Byte>;
  end;
  TPair<K, V> = record
    key: K;
    rest: ^TPair<V, K>;
  end;
function TC<T>.W(p: TC<Word>): TC<Byte>;
var l: TC<Byte>;
begin
  l := g;
  Result := l;
end;
var
  c: TC<Integer>;
  d: TC<Byte>;
  e: TC<Word>;
  p: TPair<Integer, string>;
begin
  c := TC<Integer>.Create;
  d := c.W(e);
  d := c.g.g;
  e.g := e.W(e).W(e);
  p.rest^.key := 'x';
  p.rest^.rest^.key := 1;
  // CHECK: generic-self-specializations.pp([[@LINE+1]],{{[0-9]+}}) Error: (4001) Incompatible types: got "TC<system.Byte>" expected "TC<system.LongInt>"
  c := c.g;
  // CHECK-NEXT: generic-self-specializations.pp([[@LINE+1]],{{[0-9]+}}) Error: (4025) Incompatible type for arg no. 1: Got "TC<system.LongInt>", expected "TC<system.Word>"
  d := d.W(c);
  // CHECK-NEXT: generic-self-specializations.pp([[@LINE+1]],{{[0-9]+}}) Error: (4001) Incompatible types: got "Constant String" expected "LongInt"
  p.rest^.rest^.key := 'xy';
  // CHECK-NEXT: Fatal: (10026) There were 3 errors compiling module, stopping
end.
