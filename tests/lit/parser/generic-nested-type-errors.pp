// Each specialisation gets nested types of its own argument: the fields of
// TIntQueue.TNode are LongInt, those of TStrQueue.TNode AnsiString, and the
// nested types of the two do not mix.
// RUN: not %zek -vq %s 2>&1 | FileCheck %s
{$mode objzek}
{$T+}
program nestederrors;
type
  generic TQueue<T> = class
    type PNode = ^TNode; TNode = record value: T; next: PNode; end;
  end;
  TIntQueue = specialize TQueue<LongInt>;
  TStrQueue = specialize TQueue<AnsiString>;
var
  a: TIntQueue.TNode;
  b: TStrQueue.TNode;
  pa: TIntQueue.PNode;
begin
  pa := a.next;
  pa := @a;
  // CHECK: generic-nested-type-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: (4001) Incompatible types: got "AnsiChar" expected "LongInt"
  a.value := 'x';
  // CHECK-NEXT: generic-nested-type-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: (4001) Incompatible types: got "ShortInt" expected "AnsiString"
  b.value := 1;
  // CHECK-NEXT: generic-nested-type-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: (4001) Incompatible types: got "TQueue{{.*}}.PNode" expected "TQueue{{.*}}.PNode"
  pa := b.next;
  // CHECK-NEXT: generic-nested-type-errors.pp([[@LINE+1]],{{[0-9]+}}) Error: (4001) Incompatible types: got "TQueue.TNode" expected "TQueue.TNode"
  a := b;
  // CHECK-NEXT: Fatal: (10026) There were 4 errors compiling module, stopping
end.
