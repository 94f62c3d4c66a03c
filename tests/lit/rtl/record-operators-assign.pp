// Assigning a record whose type declares Initialize and Finalize operators
// copies its fields and references but calls neither operator on the
// destination: the variable stays the one that was initialised once and
// is finalised once when it goes.  The same holds for such records nested
// in an array that is a field of a record, and for the string fields they
// hold.  A Copy operator still replaces the copy.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -FE%t -FU%t -o%t/p.wasm %s
// RUN: %wasi-run %t/p.wasm | FileCheck %s --match-full-lines --strict-whitespace
{$mode delphi}
program recordoperatorsassign;

type
  TTracked = record
    Tag: Integer;
    S: string;
    class operator Initialize(var r: TTracked);
    class operator Finalize(var r: TTracked);
  end;

  TOuter = record
    A: array[0..1] of TTracked;
    N: Integer;
  end;

  TCopied = record
    V: Integer;
    class operator Copy(constref src: TCopied; var dst: TCopied);
  end;

var
  Live: Integer = 0;

class operator TTracked.Initialize(var r: TTracked);
begin
  Inc(Live);
end;

class operator TTracked.Finalize(var r: TTracked);
begin
  Dec(Live);
end;

class operator TCopied.Copy(constref src: TCopied; var dst: TCopied);
begin
  dst.V := src.V + 1000;
end;

procedure Run;
var
  a, b: TTracked;
  o1, o2: TOuter;
  c1, c2: TCopied;
begin
  Writeln('start ', Live);
  a.Tag := 5;
  a.S := 'text';
  b := a;
  b := a;
  Writeln('records ', Live, ' ', b.Tag, ' ', b.S);
  o1.A[1] := a;
  o2 := o1;
  o2 := o1;
  Writeln('nested ', Live, ' ', o2.A[1].Tag, ' ', o2.A[1].S);
  c1.V := 7;
  c2 := c1;
  Writeln('copy operator ', c2.V);
end;

begin
  Run;
  Writeln('end ', Live);
end.

// CHECK:start 6
// CHECK-NEXT:records 6 5 text
// CHECK-NEXT:nested 6 5 text
// CHECK-NEXT:copy operator 1007
// CHECK-NEXT:end 0
