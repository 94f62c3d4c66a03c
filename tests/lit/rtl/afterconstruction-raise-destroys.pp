// An exception raised in AfterConstruction calls the destructor before it
// goes on, also when the class inherits TObject's constructor, in both
// exception modes; a constructor of its own behaves the same.
// RUN: rm -rf %t && mkdir -p %t
// RUN: sh %S/../nodes/Inputs/each-configuration.sh "%zek" "%wasi-run" %s %t | FileCheck %s --match-full-lines
// RUN: sh -c '%zek -O- -FE%t -o%t/none.wasm %s > %t/none.txt && %wasi-run %t/none.wasm; echo "exit code $?"' | FileCheck %s --match-full-lines
// RUN: sh -c '%zek -O- -CTLEGACYEXCEPTIONS -FE%t -o%t/legacy.wasm %s > %t/legacy.txt && %wasi-run %t/legacy.wasm; echo "exit code $?"' | FileCheck %s --match-full-lines
// CHECK:      after construction
// CHECK-NEXT: destroy
// CHECK-NEXT: caught
// CHECK-NEXT: own create
// CHECK-NEXT: after construction
// CHECK-NEXT: destroy
// CHECK-NEXT: caught
// CHECK-NEXT: fine after construction
// CHECK-NEXT: no destroy while alive
// CHECK-NEXT: destroy
// CHECK-NEXT: exit code 0
{$mode objzek}
program afterconstructionraise;
type
  EOops = class end;
  TPicky = class
    fail: Boolean;
    procedure AfterConstruction; override;
    destructor Destroy; override;
  end;
  TOwn = class(TPicky)
    constructor Create;
  end;
  TFine = class(TPicky)
    constructor Create;
  end;
procedure TPicky.AfterConstruction;
begin
  if ClassType = TFine then
    writeln('fine after construction')
  else
  begin
    writeln('after construction');
    raise EOops.Create;
  end;
end;
destructor TPicky.Destroy;
begin
  writeln('destroy');
  inherited Destroy;
end;
constructor TOwn.Create;
begin
  writeln('own create');
end;
constructor TFine.Create;
begin
end;
var
  f: TFine;
begin
  try
    TPicky.Create;
  except
    on E: EOops do writeln('caught');
  end;
  try
    TOwn.Create;
  except
    on E: EOops do writeln('caught');
  end;
  f := TFine.Create;
  writeln('no destroy while alive');
  f.Free;
end.
