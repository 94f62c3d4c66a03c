// Calling an abstract method, directly or through a class-table slot of a
// method with parameters and a result, ends the program with runtime error
// 211 after the output before it; an overridden one runs as usual.
// RUN: rm -rf %t && mkdir -p %t/slot %t/direct
// RUN: %zek -Xe -FE%t/slot -FU%t/slot -o%t/slot.wasm %s | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: sh -c '%wasi-run %t/slot.wasm 2>%t/slot.err; echo "exit code $?"' | FileCheck %s --match-full-lines
// RUN: FileCheck %s --check-prefix=ERR --match-full-lines < %t/slot.err
// RUN: %zek -Xe -dPLAIN -FE%t/direct -FU%t/direct -o%t/direct.wasm %s | FileCheck %s --check-prefix=COMPILE --allow-empty
// RUN: sh -c '%wasi-run %t/direct.wasm 2>%t/direct.err; echo "exit code $?"' | FileCheck %s --check-prefix=PLAIN --match-full-lines
// RUN: FileCheck %s --check-prefix=ERR --match-full-lines < %t/direct.err
{$mode objzek}
program classes_abstract;

type
  TBase = class
    function Scaled(factor: LongInt; const tag: AnsiString): LongInt; virtual; abstract;
    procedure Plain; virtual; abstract;
  end;
  TDone = class(TBase)
    function Scaled(factor: LongInt; const tag: AnsiString): LongInt; override;
    procedure Plain; override;
  end;

function TDone.Scaled(factor: LongInt; const tag: AnsiString): LongInt;
begin
  Scaled := factor * Length(tag);
end;

procedure TDone.Plain;
begin
  WriteLn('TDone.Plain');
end;

var
  b: TBase;
begin
  b := TDone.Create;
  WriteLn('overridden: ', b.Scaled(3, 'abcd'));
  b.Plain;
  b.Free;
  b := TBase.Create;
  WriteLn('before the abstract call');
{$ifdef PLAIN}
  b.Plain;
{$else}
  WriteLn(b.Scaled(2, 'xy'));
{$endif}
  WriteLn('not reached');
end.

// COMPILE-NOT: not implemented

// CHECK:      overridden: 12
// CHECK-NEXT: TDone.Plain
// CHECK-NEXT: before the abstract call
// CHECK-NEXT: exit code 211

// PLAIN:      before the abstract call
// PLAIN-NEXT: exit code 211

// ERR: Runtime error 211
