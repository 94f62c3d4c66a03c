// The class variables of a generic class used in its class-level routines:
// a class constructor and destructor, a static class method (also from a
// routine nested in it), a class method, and a class property read through
// a static getter; and in an instance method.  Each specialisation has its
// own variables.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -FE%t -FU%t -o%t/p.wasm %s | FileCheck %s --check-prefix=COMPILE --allow-empty
// RUN: %wasi-run %t/p.wasm | FileCheck %s --match-full-lines
// COMPILE-NOT: Error
// CHECK:      4 1 init
// CHECK-NEXT: 105 1203 105
// CHECK-NEXT: done init 1203
// CHECK-NEXT: done int 105
{$mode delphi}
program classvarclasslevel;
type
  TC<T> = class
  private
    class var FCount: Integer;
    class var FName: string;
    class function GetCount: Integer; static;
  public
    class constructor Init;
    class destructor Done;
    class procedure Bump; static;
    class procedure Twice;
    procedure Touch;
    class property Count: Integer read GetCount;
    class property Name: string read FName write FName;
  end;

class constructor TC<T>.Init;
begin
  FCount := SizeOf(T);
  FName := 'init';
end;

class destructor TC<T>.Done;
begin
  writeln('done ', FName, ' ', FCount);
end;

class function TC<T>.GetCount: Integer;
begin
  Result := FCount;
end;

class procedure TC<T>.Bump;
  procedure Inner;
  begin
    Inc(FCount, 100);
  end;
begin
  Inc(FCount);
  Inner;
end;

class procedure TC<T>.Twice;
begin
  Bump;
  Bump;
end;

procedure TC<T>.Touch;
begin
  Inc(FCount, 1000);
end;

var
  o: TC<Byte>;
begin
  writeln(TC<Integer>.Count, ' ', TC<Byte>.Count, ' ', TC<Integer>.Name);
  TC<Integer>.Bump;
  TC<Byte>.Twice;
  o := TC<Byte>.Create;
  o.Touch;
  o.Free;
  TC<Integer>.Name := 'int';
  writeln(TC<Integer>.Count, ' ', TC<Byte>.Count, ' ', TC<Integer>.FCount);
end.
