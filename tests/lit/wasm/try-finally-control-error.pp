// Exit, break and continue inside a finally part are refused with 6040;
// the compile goes on and reports each.  Break and continue of a loop of
// the finally part's own, and a try/finally in a finally part, are fine.
// RUN: not %zek -vq %s 2>&1 | FileCheck %s --implicit-check-not=Error --implicit-check-not=Fatal
program finallyflow;

var
  i, j: LongInt;

procedure p;
begin
  try
    i := 1
  finally
    exit
  end;
// CHECK: try-finally-control-error.pp(16,{{[0-9]+}}) Error: (6040) Control flow statements are not allowed in a finally block
end;

begin
  for i := 1 to 3 do
    try
      j := i
    finally
      if j = 2 then break
    end;
// CHECK: try-finally-control-error.pp(26,{{[0-9]+}}) Error: (6040) Control flow statements are not allowed in a finally block
  while i < 5 do
    try
      i := i + 1
    finally
      continue
    end;
// CHECK: try-finally-control-error.pp(33,{{[0-9]+}}) Error: (6040) Control flow statements are not allowed in a finally block
  try
    j := 0
  finally
    for i := 1 to 3 do
    begin
      if i = 2 then continue;
      if i = 3 then break
    end;
    try
      j := 1
    finally
      j := 2
    end
  end
end.
