// ExceptObject is the exception being handled, nil outside a handler.
// AcquireExceptionObject keeps the object alive past the end of its
// handler (the program frees it), also when the handler raises it on;
// ReleaseExceptionObject gives an acquisition back, so the end of the
// handler frees the object as usual.  In the default (branchful) mode and
// with the runtime library of the legacy mode.
// RUN: rm -rf %t && mkdir -p %t/bf %t/legacy
// RUN: %zek -Xe -FE%t/bf -FU%t/bf -o%t/bf.wasm %s | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: sh -c '%wasi-run %t/bf.wasm; echo "exit code $?"' | FileCheck %s --match-full-lines
// RUN: %zek -Xe -n -Fu%rtl-legacy -CTLEGACYEXCEPTIONS -FE%t/legacy -FU%t/legacy -o%t/legacy.wasm %s \
// RUN:   | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: sh -c '%wasi-run %t/legacy.wasm; echo "exit code $?"' | FileCheck %s --match-full-lines
// COMPILE-NOT: not implemented
// CHECK:      outside TRUE
// CHECK-NEXT: handling 1
// CHECK-NEXT: freed 1
// CHECK-NEXT: after 1 TRUE
// CHECK-NEXT: after 2, kept 2
// CHECK-NEXT: freed 2
// CHECK-NEXT: freed 3
// CHECK-NEXT: after 3
// CHECK-NEXT: outer 4
// CHECK-NEXT: after 4, kept 4
// CHECK-NEXT: freed 4
// CHECK-NEXT: inner 6
// CHECK-NEXT: freed 6
// CHECK-NEXT: outer 5
// CHECK-NEXT: freed 5
// CHECK-NEXT: exit code 0
program exceptionobject;
{$mode objzek}
type
  EBox = class(TObject)
    Tag: LongInt;
    constructor Create(ATag: LongInt);
    destructor Destroy; override;
  end;
constructor EBox.Create(ATag: LongInt); begin Tag := ATag end;
destructor EBox.Destroy; begin writeln('freed ', Tag); inherited Destroy end;
var kept: EBox; p: Pointer;
begin
  writeln('outside ', ExceptObject = nil);
  try
    raise EBox.Create(1);
  except
    writeln('handling ', EBox(ExceptObject).Tag);
  end;
  writeln('after 1 ', ExceptObject = nil);
  try
    raise EBox.Create(2);
  except
    kept := EBox(AcquireExceptionObject);
  end;
  writeln('after 2, kept ', kept.Tag);
  kept.Free;
  try
    raise EBox.Create(3);
  except
    p := AcquireExceptionObject;
    ReleaseExceptionObject;
  end;
  writeln('after 3');
  try
    try
      raise EBox.Create(4);
    except
      kept := EBox(AcquireExceptionObject);
      raise;
    end;
  except
    writeln('outer ', EBox(ExceptObject).Tag);
  end;
  writeln('after 4, kept ', kept.Tag);
  kept.Free;
  try
    raise EBox.Create(5);
  except
    try
      raise EBox.Create(6);
    except
      writeln('inner ', EBox(ExceptObject).Tag);
    end;
    writeln('outer ', EBox(ExceptObject).Tag);
  end;
end.
