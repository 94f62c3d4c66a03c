// Generic members of a structure reached with `specialize` after ".": a
// nested generic class whose class function is called, a nested generic
// record used as a type and in SizeOf, a generic method of an instance,
// the nested type of a specialised generic, and `inherited specialize`
// of a generic method.  An inherited generic type is no method (3047);
// a name that is no member is 5038; a plain method with type arguments
// is not found as a generic.  None of them is an internal error.
// RUN: not %zek -vq %s 2>&1 | FileCheck %s --implicit-check-not=Error --implicit-check-not=Fatal
{$mode objzek}
program genmember;
type
  TOuter = class
  type
    generic TInner<T> = class
      class function Make: T;
    end;
    generic TRec<T> = record
      v: T;
    end;
  public
    generic function GM<T>(a: T): T;
    procedure Plain;
  end;
  generic TG<T> = class
  type
    TElement = T;
  public
    class function Make: T;
  end;
  TDerived = class(TOuter)
    procedure Test;
  end;

class function TOuter.TInner.Make: T; begin Result := Default(T) end;
generic function TOuter.GM<T>(a: T): T; begin Result := a end;
procedure TOuter.Plain; begin end;
class function TG.Make: T; begin Result := Default(T) end;

procedure TDerived.Test;
var k: LongInt;
begin
  k := inherited specialize GM<LongInt>(4);
  // CHECK: generics-member-specialize.pp([[@LINE+1]],39) Error: (3047) Method identifier expected
  inherited specialize TInner<LongInt>;
end;

var
  x: LongInt; o: TOuter; r: TOuter.specialize TRec<LongInt>;
  e: specialize TG<LongInt>.TElement;
begin
  x := TOuter.specialize TInner<LongInt>.Make;
  x := o.specialize GM<LongInt>(3);
  x := SizeOf(TOuter.specialize TRec<LongInt>);
  r.v := x;
  x := specialize TG<LongInt>.Make;
  e := x;
  // CHECK: generics-member-specialize.pp([[@LINE+1]],39) Error: (5000) Identifier not found "Plain"
  x := TOuter.specialize Plain<LongInt>;
  // The type arguments are then read as an expression.
  // CHECK: generics-member-specialize.pp([[@LINE+2]],30) Error: (5038) Identifier idents no member "Nope"
  // CHECK: generics-member-specialize.pp([[@LINE+1]],39) Error: (3203) Illegal expression
  x := TOuter.specialize Nope<LongInt>;
  // CHECK: Fatal: (10026) There were 4 errors compiling module, stopping
  // CHECK: Fatal: (1018) Compilation aborted
end.
