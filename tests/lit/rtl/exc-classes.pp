// Exceptions of a class hierarchy with a managed message: an on-clause
// chooses by class and reads the object, try/finally parts run around a
// bare re-raise, an exception raised inside an except part replaces the
// handled one, and every exception object is destroyed once, after its
// handler (its message with it: a loop of rounds leaves the memory as it
// was).  The same output in the default (branchful) mode and with the
// runtime library of the legacy mode.  An exception object that no handler
// takes ends the program with runtime error 217 after the finally parts on
// its way.
// RUN: rm -rf %t && mkdir -p %t/bf %t/legacy %t/bfu %t/legacyu
// RUN: %zek -Xe -FE%t/bf -FU%t/bf -o%t/bf.wasm %s | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: sh -c '%wasi-run %t/bf.wasm; echo "exit code $?"' | FileCheck %s --match-full-lines
// RUN: %zek -Xe -n -Fu%rtl-legacy -CTLEGACYEXCEPTIONS -FE%t/legacy -FU%t/legacy -o%t/legacy.wasm %s \
// RUN:   | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: sh -c '%wasi-run %t/legacy.wasm; echo "exit code $?"' | FileCheck %s --match-full-lines
//
// RUN: %zek -Xe -dUNHANDLED -FE%t/bfu -FU%t/bfu -o%t/bfu.wasm %s | FileCheck %s --check-prefix=COMPILE --allow-empty
// RUN: sh -c '%wasi-run %t/bfu.wasm 2>%t/bfu.err; echo "exit code $?"' | FileCheck %s --check-prefix=UNHANDLED --match-full-lines
// RUN: FileCheck %s --check-prefix=ERR --match-full-lines < %t/bfu.err
// RUN: %zek -Xe -dUNHANDLED -n -Fu%rtl-legacy -CTLEGACYEXCEPTIONS -FE%t/legacyu -FU%t/legacyu -o%t/legacyu.wasm %s | FileCheck %s --check-prefix=COMPILE --allow-empty
// RUN: sh -c '%wasi-run %t/legacyu.wasm 2>%t/legacyu.err; echo "exit code $?"' | FileCheck %s --check-prefix=UNHANDLED --match-full-lines
// RUN: FileCheck %s --check-prefix=ERR --match-full-lines < %t/legacyu.err
{$mode objzek}
program exc_classes;

type
  EMy = class(TObject)
  public
    Msg: AnsiString;
    constructor Create(const amsg: AnsiString);
    destructor Destroy; override;
  end;
  EMyDetail = class(EMy);
  EOther = class(EMy);

var
  quiet: Boolean;

constructor EMy.Create(const amsg: AnsiString);
begin
  inherited Create;
  Msg := amsg;
end;

destructor EMy.Destroy;
begin
  if not quiet then
    WriteLn('  destroy ', ClassName, ' ', Msg);
  inherited Destroy;
end;

procedure fail(const what: AnsiString; detailed: Boolean);
begin
  if detailed then
    raise EMyDetail.Create(what + ' in detail')
  else
    raise EMy.Create(what);
end;

procedure choose(detailed: Boolean);
begin
  try
    fail('choose', detailed);
  except
    on e: EOther do WriteLn('  wrong: EOther');
    on e: EMyDetail do WriteLn('  detail: ', e.Msg);
    on e: EMy do WriteLn('  plain: ', e.Msg, ' (', e.ClassName, ')');
  end;
end;

procedure reraise_in_finally;
begin
  try
    try
      try
        fail('reraised', True);
      except
        on e: EMy do
        begin
          WriteLn('  inner handler: ', e.Msg);
          raise;
        end;
      end;
    finally
      WriteLn('  finally around the re-raise');
    end;
  except
    on e: EMyDetail do WriteLn('  outer handler: ', e.Msg);
  end;
end;

procedure raise_in_handler;
begin
  try
    try
      fail('first', False);
    except
      on e: EMy do
      begin
        WriteLn('  handling ', e.Msg);
        raise EOther.Create('second');
      end;
    end;
  except
    on e: EOther do WriteLn('  outer caught ', e.Msg);
  end;
end;

var
  i, pages: LongInt;
begin
  WriteLn('choose');
  choose(False);
  choose(True);
  WriteLn('re-raise');
  reraise_in_finally;
  WriteLn('raise in a handler');
  raise_in_handler;
  quiet := True;
  pages := 0;
  for i := 1 to 20000 do
  begin
    if i = 2 then
      pages := zek_wasm32_memory_size;
    try
      fail('loop', i mod 2 = 0);
    except
      on e: EMy do
        if e.Msg = '' then
          WriteLn('wrong: empty message');
    end;
  end;
  WriteLn('memory kept: ', zek_wasm32_memory_size = pages);
  quiet := False;
{$ifdef UNHANDLED}
  try
    fail('unhandled', False);
  finally
    WriteLn('finally before the end');
  end;
  WriteLn('not reached');
{$endif}
end.

// COMPILE-NOT: not implemented

// CHECK:      choose
// CHECK-NEXT:   plain: choose (EMy)
// CHECK-NEXT:   destroy EMy choose
// CHECK-NEXT:   detail: choose in detail
// CHECK-NEXT:   destroy EMyDetail choose in detail
// CHECK-NEXT: re-raise
// CHECK-NEXT:   inner handler: reraised in detail
// CHECK-NEXT:   finally around the re-raise
// CHECK-NEXT:   outer handler: reraised in detail
// CHECK-NEXT:   destroy EMyDetail reraised in detail
// CHECK-NEXT: raise in a handler
// CHECK-NEXT:   handling first
// CHECK-NEXT:   destroy EMy first
// CHECK-NEXT:   outer caught second
// CHECK-NEXT:   destroy EOther second
// CHECK-NEXT: memory kept: TRUE
// CHECK-NEXT: exit code 0

// UNHANDLED:      memory kept: TRUE
// UNHANDLED-NEXT: finally before the end
// UNHANDLED-NEXT: exit code 217
// ERR: Runtime error 217
