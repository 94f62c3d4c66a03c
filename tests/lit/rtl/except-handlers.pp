// Exceptions caught by their handlers, in the default (branchful) mode and
// with the runtime library of the legacy mode: an on-clause takes its class
// and the classes derived from it; an exception of another class goes to
// the else part or on out; an exception raised in a handler replaces the
// one handled; a bare raise hands the handled one on; exit leaves a
// handler; a finally part runs on the way out.  Every exception object is
// freed exactly once, and a loop of caught exceptions leaves nothing behind.
// RUN: rm -rf %t && mkdir -p %t/bf %t/legacy
// RUN: %zek -Xe -FE%t/bf -FU%t/bf -o%t/bf.wasm %s | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: sh -c '%wasi-run %t/bf.wasm; echo "exit code $?"' | FileCheck %s --match-full-lines
// RUN: %zek -Xe -n -Fu%rtl-legacy -CTLEGACYEXCEPTIONS -FE%t/legacy -FU%t/legacy -o%t/legacy.wasm %s \
// RUN:   | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: sh -c '%wasi-run %t/legacy.wasm; echo "exit code $?"' | FileCheck %s --match-full-lines
{$mode objzek}
program except_handlers;

type
  EBase = class(TObject)
  public
    id: LongInt;
    constructor Create(anid: LongInt);
    destructor Destroy; override;
  end;
  EDerived = class(EBase);
  EOther = class(TObject);

var
  freed: LongInt;

constructor EBase.Create(anid: LongInt);
begin
  inherited Create;
  id := anid;
end;

destructor EBase.Destroy;
begin
  WriteLn('  freed ', id);
  freed := freed + 1;
  inherited Destroy;
end;

procedure raise_base(anid: LongInt);
begin
  raise EBase.Create(anid);
end;

procedure raise_derived(anid: LongInt);
begin
  raise EDerived.Create(anid);
end;

procedure by_class;
begin
  try
    raise_derived(1);
  except
    on e: EOther do WriteLn('  wrong: EOther');
    on e: EBase do WriteLn('  caught EBase ', e.id, ' ', e.ClassName);
  end;
end;

procedure else_part;
begin
  try
    raise_base(2);
  except
    on e: EDerived do WriteLn('  wrong: EDerived');
  else
    WriteLn('  else part');
  end;
end;

procedure passes_on;
begin
  try
    try
      raise_base(3);
    except
      on e: EOther do WriteLn('  wrong: EOther');
    end;
    WriteLn('  wrong: after the inner try');
  except
    on e: EBase do WriteLn('  outer caught ', e.id);
  end;
end;

procedure nested_replaces;
begin
  try
    try
      raise_base(4);
    except
      on e: EBase do
      begin
        WriteLn('  handling ', e.id);
        raise_base(5);
      end;
    end;
  except
    on e: EBase do WriteLn('  outer caught ', e.id);
  end;
end;

procedure bare_reraise;
begin
  try
    try
      raise_derived(6);
    except
      on e: EBase do
      begin
        WriteLn('  handling ', e.id, ', raising it again');
        raise;
      end;
    end;
  except
    on e: EDerived do WriteLn('  outer caught ', e.id);
  end;
end;

procedure same_object_again;
begin
  try
    try
      raise_base(7);
    except
      on e: EBase do raise e;
    end;
  except
    on e: EBase do WriteLn('  outer caught ', e.id);
  end;
end;

function exit_from_handler: LongInt;
begin
  exit_from_handler := 0;
  try
    raise_base(8);
  except
    on e: EBase do
    begin
      exit_from_handler := e.id;
      Exit;
    end;
  end;
  WriteLn('  wrong: after the handler');
end;

procedure finally_on_the_way;
begin
  try
    try
      raise_base(9);
    finally
      WriteLn('  finally');
    end;
  except
    on e: EBase do WriteLn('  caught ', e.id, ' after the finally part');
  end;
end;

procedure handled_inside_handler;
begin
  try
    raise_base(10);
  except
    on e: EBase do
    begin
      try
        raise_base(11);
      except
        on inner: EBase do WriteLn('  inner caught ', inner.id, ' while handling ', e.id);
      end;
      WriteLn('  still handling ', e.id);
    end;
  end;
end;

var
  i, caught: LongInt;

begin
  WriteLn('by class'); by_class;
  WriteLn('else part'); else_part;
  WriteLn('passes on'); passes_on;
  WriteLn('nested'); nested_replaces;
  WriteLn('bare raise'); bare_reraise;
  WriteLn('same object'); same_object_again;
  WriteLn('exit');
  i := exit_from_handler;
  WriteLn('exit gave ', i);
  WriteLn('finally'); finally_on_the_way;
  WriteLn('inside a handler'); handled_inside_handler;
  WriteLn('freed ', freed);
  caught := 0;
  for i := 1 to 1000 do
    try
      raise EOther.Create;
    except
      on e: EOther do caught := caught + 1;
    end;
  WriteLn('caught ', caught);
end.

// COMPILE-NOT: not implemented

// CHECK:      by class
// CHECK-NEXT:   caught EBase 1 EDerived
// CHECK-NEXT:   freed 1
// CHECK-NEXT: else part
// CHECK-NEXT:   else part
// CHECK-NEXT:   freed 2
// CHECK-NEXT: passes on
// CHECK-NEXT:   outer caught 3
// CHECK-NEXT:   freed 3
// CHECK-NEXT: nested
// CHECK-NEXT:   handling 4
// CHECK-NEXT:   freed 4
// CHECK-NEXT:   outer caught 5
// CHECK-NEXT:   freed 5
// CHECK-NEXT: bare raise
// CHECK-NEXT:   handling 6, raising it again
// CHECK-NEXT:   outer caught 6
// CHECK-NEXT:   freed 6
// CHECK-NEXT: same object
// CHECK-NEXT:   outer caught 7
// CHECK-NEXT:   freed 7
// CHECK-NEXT: exit
// CHECK-NEXT:   freed 8
// CHECK-NEXT: exit gave 8
// CHECK-NEXT: finally
// CHECK-NEXT:   finally
// CHECK-NEXT:   caught 9 after the finally part
// CHECK-NEXT:   freed 9
// CHECK-NEXT: inside a handler
// CHECK-NEXT:   inner caught 11 while handling 10
// CHECK-NEXT:   freed 11
// CHECK-NEXT:   still handling 10
// CHECK-NEXT:   freed 10
// CHECK-NEXT: freed 11
// CHECK-NEXT: caught 1000
// CHECK-NEXT: exit code 0
