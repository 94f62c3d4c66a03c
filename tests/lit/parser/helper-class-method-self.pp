// Inside a class method of a class helper, a member named without a base
// is reached on Self (the class the method was called on) as it is with
// "Self.": ClassName, a virtual class method of the extended class, another
// class method of the same helper (which has no class reference of its
// own to be called on), a class method of a parent helper and of a helper
// of an ancestor class, also from a routine nested in the class method.
// A static class method of a helper has no Self: the class the helper
// extends stands for it. Record and type helpers' static methods call each
// other and the record's static methods unqualified, and instance methods
// of helpers call class methods unqualified. The same in Delphi mode.
// RUN: rm -rf %t && mkdir -p %t/o %t/d
// RUN: %zek -Mobjzek -FE%t/o -o%t/o/p.wasm %s > %t/o/compile.txt
// RUN: %wasi-run %t/o/p.wasm | FileCheck %s --match-full-lines
// RUN: %zek -Mdelphi -FE%t/d -o%t/d/p.wasm %s > %t/d/compile.txt
// RUN: %wasi-run %t/d/p.wasm | FileCheck %s --match-full-lines
// CHECK:      ClassName: TBird TAnimal TBird
// CHECK-NEXT: virtual: 2 4 2
// CHECK-NEXT: same helper: 9 11 1096
// CHECK-NEXT: static: 1003 1003 113
// CHECK-NEXT: instance: 209 TBird
// CHECK-NEXT: helpers: TBird:<TBird> base TBird <TBird> TBird2
// CHECK-NEXT: class method of a class: 4 <TBird>
// CHECK-NEXT: record helper: 6 60 63
// CHECK-NEXT: type helper: 7 70 72
{$modeswitch typehelpers}
{$modeswitch advancedrecords}
program helperclassmethodself;
type
  TAnimal = class
    class var Count: Integer;
    class function Legs: Integer; virtual;
    class function SLegs: Integer; static;
    class function Describe: string;
  end;
  TBird = class(TAnimal)
    class function Legs: Integer; override;
    class function Twice: Integer;
  end;
  TObjHelper = class helper for TObject
    class function Tag: string;
  end;
  TBaseHelper = class helper for TAnimal
    class function Base: string;
  end;
  THelper = class helper(TBaseHelper) for TAnimal
    class function Kind: string;
    class function LegsViaHelper: Integer;
    class function HCount: Integer;
    class function HChain: Integer;
    class function HStatic: Integer; static;
    class function HStatic2: Integer; static;
    class function HFromStatic: Integer; static;
    class function HViaStatic: Integer;
    class function Derived: string;
    class function Nested: string;
    function Inst: Integer;
    function InstName: string;
  end;
  TRec = record
    x: Integer;
    class function RS: Integer; static;
  end;
  TRecHelper = record helper for TRec
    class function A: Integer; static;
    class function B: Integer; static;
    function C: Integer;
  end;
  TIntHelper = type helper for Integer
    class function A: Integer; static;
    class function B: Integer; static;
    function C: Integer;
  end;

class function TAnimal.Legs: Integer; begin Result := 4; end;
class function TAnimal.SLegs: Integer; begin Result := 3; end;
class function TAnimal.Describe: string; begin Result := ClassName + ':' + Tag; end;
class function TBird.Legs: Integer; begin Result := 2; end;
class function TBird.Twice: Integer; begin Result := Legs * 2; end;
class function TObjHelper.Tag: string; begin Result := '<' + ClassName + '>'; end;
class function TBaseHelper.Base: string; begin Result := 'base ' + ClassName; end;

class function THelper.Kind: string; begin Result := ClassName; end;
class function THelper.LegsViaHelper: Integer; begin Result := Legs; end;
class function THelper.HCount: Integer; begin Result := Count + Legs; end;
class function THelper.HChain: Integer; begin Result := HCount * 10 + SLegs + HStatic; end;
class function THelper.HStatic: Integer; begin Result := HStatic2 + SLegs; end;
class function THelper.HStatic2: Integer; begin Result := 1000; end;
class function THelper.HFromStatic: Integer; begin Result := HCount * 10 + SLegs; end;
class function THelper.HViaStatic: Integer; begin Result := HStatic; end;
class function THelper.Derived: string; begin Result := Base + ' ' + Tag; end;
class function THelper.Nested: string;
  function Inner: string;
  begin
    Result := ClassName + Chr(Ord('0') + Legs);
  end;
begin
  Result := Inner;
end;
function THelper.Inst: Integer; begin Result := HCount + Legs * 100; end;
function THelper.InstName: string; begin Result := ClassName; end;

class function TRec.RS: Integer; begin Result := 5; end;
class function TRecHelper.A: Integer; begin Result := 1 + RS; end;
class function TRecHelper.B: Integer; begin Result := A * 10; end;
function TRecHelper.C: Integer; begin Result := B + x; end;

class function TIntHelper.A: Integer; begin Result := 7; end;
class function TIntHelper.B: Integer; begin Result := A * 10; end;
function TIntHelper.C: Integer; begin Result := B + Self; end;

var
  a: TAnimal;
  r: TRec;
  i: Integer;
begin
  TAnimal.Count := 7;
  a := TBird.Create;
  writeln('ClassName: ', a.Kind, ' ', TAnimal.Kind, ' ', TBird.Kind);
  writeln('virtual: ', a.LegsViaHelper, ' ', TAnimal.LegsViaHelper, ' ', TBird.LegsViaHelper);
  writeln('same helper: ', a.HCount, ' ', TAnimal.HCount, ' ', TBird.HChain);
  writeln('static: ', a.HViaStatic, ' ', TAnimal.HStatic, ' ', TBird.HFromStatic);
  writeln('instance: ', a.Inst, ' ', a.InstName);
  writeln('helpers: ', a.Describe, ' ', a.Derived, ' ', a.Nested);
  writeln('class method of a class: ', TBird.Twice, ' ', TBird.Tag);
  r.x := 3;
  writeln('record helper: ', TRec.A, ' ', TRec.B, ' ', r.C);
  i := 2;
  writeln('type helper: ', Integer.A, ' ', Integer.B, ' ', i.C);
  a.Free;
end.
