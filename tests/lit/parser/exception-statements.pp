// Try, except, finally and raise: a bare raise is a re-raise, accepted in
// an except part (also inside a nested statement of it) and error 3085
// elsewhere, including the protected part of a try statement inside an
// except part.  A handler whose type is no class gives 4009; a handler
// naming no type gives 4003.  The compile goes on after each.
// RUN: not %zek -n -Fu%rtl %s 2>&1 | FileCheck %s --implicit-check-not=Error --implicit-check-not="Internal error"
{$mode objzek}
program exc;
type R = record a: LongInt; end;
var i: LongInt;
begin
  // CHECK: exception-statements.pp([[@LINE+1]],3) Error: Re-raise isn't possible there
  raise;
  try
    i := 1;
    // CHECK: exception-statements.pp([[@LINE+1]],5) Error: Re-raise isn't possible there
    raise
  except
    if i = 1 then
      begin
        i := 2;
        raise
      end;
    try
      // CHECK: exception-statements.pp([[@LINE+1]],7) Error: Re-raise isn't possible there
      raise
    finally
      i := 3
    end;
    raise
  end;
  try
  except
    // CHECK: exception-statements.pp([[@LINE+1]],13) Error: Class type expected, but got "R"
    on E: R do raise;
    // CHECK: exception-statements.pp([[@LINE+1]],10) Error: Type identifier expected
    on i do raise;
  else
    raise
  end;
end.
// CHECK: Fatal: There were 5 errors compiling module, stopping
