// The ways of an exception through its handlers, with nil as the raised
// object (it needs no class table and freeing it does nothing): an else
// part takes it; one raised inside a handler replaces the handled one; a
// bare raise hands the handled one on; exit leaves a handler; a finally
// part runs on the way out; an exception handled inside a handler leaves
// the outer one in place.  Each handler that ends finishes its exception,
// so a thousand rounds of every case leave nothing behind (the library
// holds 256 exceptions at once).  In the default (branchful) mode and with
// the runtime library of the legacy mode.
// RUN: rm -rf %t && mkdir -p %t/bf %t/legacy
// RUN: %zek -Xe -FE%t/bf -FU%t/bf -o%t/bf.wasm %s | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: sh -c '%wasi-run %t/bf.wasm; echo "exit code $?"' | FileCheck %s --match-full-lines
// RUN: %zek -Xe -n -Fu%rtl-legacy -CTLEGACYEXCEPTIONS -FE%t/legacy -FU%t/legacy -o%t/legacy.wasm %s \
// RUN:   | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: sh -c '%wasi-run %t/legacy.wasm; echo "exit code $?"' | FileCheck %s --match-full-lines
//
// Handlers running inside handlers deeper than the library holds end the
// program with runtime error 202.
// RUN: mkdir -p %t/deep && %zek -Xe -dDEEP -FE%t/deep -FU%t/deep -o%t/deep.wasm %s \
// RUN:   | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: sh -c '%wasi-run %t/deep.wasm 2>%t/deep.err; echo "exit code $?"' | FileCheck %s --check-prefix=DEEP --match-full-lines
// RUN: FileCheck %s --check-prefix=DEEP-ERR --match-full-lines < %t/deep.err
{$mode objzek}
program except_flow;

var
  verbose: Boolean;
  count: LongInt;

procedure say(const s: ShortString);
begin
  if verbose then
    WriteLn(s);
end;

procedure fail;
begin
  raise TObject(nil);
end;

procedure else_part;
begin
  try
    fail;
    say('  wrong: after the raise');
  except
    say('  caught');
    count := count + 1;
  end;
end;

procedure nested_replaces;
begin
  try
    try
      fail;
    except
      say('  handling, raising another');
      fail;
    end;
    say('  wrong: after the inner try');
  except
    say('  outer caught');
    count := count + 1;
  end;
end;

procedure bare_raise;
begin
  try
    try
      fail;
    except
      say('  handling, raising it again');
      raise;
    end;
  except
    say('  outer caught');
    count := count + 1;
  end;
end;

function exit_from_handler: LongInt;
begin
  exit_from_handler := 0;
  try
    fail;
  except
    exit_from_handler := 1;
    Exit;
  end;
  say('  wrong: after the handler');
end;

procedure finally_on_the_way;
begin
  try
    try
      fail;
    finally
      say('  finally');
    end;
  except
    say('  caught after the finally part');
    count := count + 1;
  end;
end;

procedure inside_a_handler;
begin
  try
    fail;
  except
    try
      fail;
    except
      say('  inner caught');
    end;
    say('  still handling, raising it again');
    raise;
  end;
end;

procedure all_cases;
begin
  say('else part'); else_part;
  say('nested'); nested_replaces;
  say('bare raise'); bare_raise;
  say('exit'); count := count + exit_from_handler;
  say('finally'); finally_on_the_way;
  say('inside a handler');
  try
    inside_a_handler;
  except
    say('  outer caught');
    count := count + 1;
  end;
end;

procedure deep(depth: LongInt);
begin
  try
    fail;
  except
    if depth mod 50 = 0 then
      WriteLn('depth ', depth);
    deep(depth + 1);
  end;
end;

var
  i: LongInt;

begin
{$ifdef DEEP}
  deep(1);
{$endif}
  verbose := True;
  count := 0;
  all_cases;
  WriteLn('handled ', count);
  verbose := False;
  count := 0;
  for i := 1 to 1000 do
    all_cases;
  WriteLn('handled ', count);
  WriteLn('end');
  fail;
end.

// COMPILE-NOT: not implemented

// CHECK:      else part
// CHECK-NEXT:   caught
// CHECK-NEXT: nested
// CHECK-NEXT:   handling, raising another
// CHECK-NEXT:   outer caught
// CHECK-NEXT: bare raise
// CHECK-NEXT:   handling, raising it again
// CHECK-NEXT:   outer caught
// CHECK-NEXT: exit
// CHECK-NEXT: finally
// CHECK-NEXT:   finally
// CHECK-NEXT:   caught after the finally part
// CHECK-NEXT: inside a handler
// CHECK-NEXT:   inner caught
// CHECK-NEXT:   still handling, raising it again
// CHECK-NEXT:   outer caught
// CHECK-NEXT: handled 6
// CHECK-NEXT: handled 6000
// CHECK-NEXT: end
// CHECK-NEXT: exit code 217

// DEEP:      depth 50
// DEEP-NEXT: depth 100
// DEEP-NEXT: depth 150
// DEEP-NEXT: depth 200
// DEEP-NEXT: depth 250
// DEEP-NEXT: exit code 202
// DEEP-ERR:  Runtime error 202
