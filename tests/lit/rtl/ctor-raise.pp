// An exception raised in a constructor: the half-built instance is handed
// to its destructor, which runs and frees it, and the exception goes on to
// the caller's handler, which frees it in turn.  Three hundred rounds of
// it leave nothing on the library's exception stack (it holds 256).
// Classes, an inherited constructor that raises, a re-raise from the
// caller, and an old-style object built by New with its constructor, in
// the objzek and Delphi modes, in the default exception mode and in the
// legacy one.
// RUN: rm -rf %t && mkdir -p %t/bf %t/legacy %t/delphi
// RUN: %zek -Xe -Mobjzek -FE%t/bf -FU%t/bf -o%t/bf.wasm %s | FileCheck %s --check-prefix=COMPILE --allow-empty \
// RUN:   --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: sh -c '%wasi-run %t/bf.wasm; echo "exit code $?"' | FileCheck %s --match-full-lines --strict-whitespace
// RUN: %zek -Xe -Mobjzek -n -Fu%rtl-legacy -CTLEGACYEXCEPTIONS -FE%t/legacy -FU%t/legacy -o%t/legacy.wasm %s \
// RUN:   | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: sh -c '%wasi-run %t/legacy.wasm; echo "exit code $?"' | FileCheck %s --match-full-lines --strict-whitespace
// RUN: %zek -Xe -Mdelphi -FE%t/delphi -FU%t/delphi -o%t/delphi.wasm %s | FileCheck %s --check-prefix=COMPILE --allow-empty \
// RUN:   --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: sh -c '%wasi-run %t/delphi.wasm; echo "exit code $?"' | FileCheck %s --match-full-lines --strict-whitespace
// COMPILE-NOT: not implemented
program ctor_raise;

type
  EBoom = class
    code: LongInt;
    constructor Create(c: LongInt);
    destructor Destroy; override;
  end;

  TThing = class
    constructor Create;
    destructor Destroy; override;
  end;

  TChild = class(TThing)
    constructor Create(broken: Boolean);
    procedure AfterConstruction; override;
  end;

  PGadget = ^TGadget;
  TGadget = object
    constructor Init(broken: Boolean);
    destructor Done; virtual;
  end;

var
  boomsFreed, thingsDestroyed, caught, built, gadgetsDone, i: LongInt;
  child: TChild;
  gadget: PGadget;

constructor EBoom.Create(c: LongInt);
begin
  code := c;
end;

destructor EBoom.Destroy;
begin
  Inc(boomsFreed);
  inherited Destroy;
end;

constructor TThing.Create;
begin
  raise EBoom.Create(1);
end;

destructor TThing.Destroy;
begin
  Inc(thingsDestroyed);
  inherited Destroy;
end;

constructor TChild.Create(broken: Boolean);
begin
  if broken then
    inherited Create;
end;

procedure TChild.AfterConstruction;
begin
  Inc(built);
end;

constructor TGadget.Init(broken: Boolean);
begin
  if broken then
    raise EBoom.Create(3);
end;

destructor TGadget.Done;
begin
  Inc(gadgetsDone);
end;

procedure reraise;
begin
  try
    TChild.Create(True);
  except
    raise;
  end;
end;

begin
  for i := 1 to 300 do
    try
      TThing.Create;
      WriteLn('wrong: constructed');
    except
      on e: EBoom do
        Inc(caught, e.code);
    end;
  WriteLn('class: caught ', caught, ', destroyed ', thingsDestroyed, ', freed ', boomsFreed);

  caught := 0;
  for i := 1 to 300 do
    try
      reraise;
    except
      on e: EBoom do
        Inc(caught, e.code);
    end;
  WriteLn('inherited, re-raised: caught ', caught, ', destroyed ', thingsDestroyed, ', freed ', boomsFreed,
    ', built ', built);
  child := TChild.Create(False);
  WriteLn('built ', built);
  child.Free;

  caught := 0;
  for i := 1 to 300 do
    try
      New(gadget, Init(True));
      WriteLn('wrong: constructed');
    except
      on e: EBoom do
        Inc(caught, e.code);
    end;
  WriteLn('object: caught ', caught, ', done ', gadgetsDone, ', freed ', boomsFreed);
  New(gadget, Init(False));
  Dispose(gadget, Done);
  WriteLn('done ', gadgetsDone);
end.
// CHECK:class: caught 300, destroyed 300, freed 300
// CHECK-NEXT:inherited, re-raised: caught 300, destroyed 600, freed 600, built 0
// CHECK-NEXT:built 1
// CHECK-NEXT:object: caught 900, done 300, freed 900
// CHECK-NEXT:done 301
// CHECK-NEXT:exit code 0
