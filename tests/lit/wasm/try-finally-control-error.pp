// Exit, break and continue inside a finally part are refused with 6040 at
// the try statement; break and continue of a loop of the finally part's
// own, and a try/finally in a finally part, are fine.  The error leaves
// the routine's code unfinished, and nothing more is said about it (no
// internal error).
// RUN: not %zek -vq -dEXIT %s 2>&1 | FileCheck %s --check-prefix=EXIT --implicit-check-not=Error --implicit-check-not="Internal error"
// RUN: not %zek -vq -dBREAK %s 2>&1 | FileCheck %s --check-prefix=BREAK --implicit-check-not=Error --implicit-check-not="Internal error"
// RUN: not %zek -vq -dCONTINUE %s 2>&1 | FileCheck %s --check-prefix=CONTINUE --implicit-check-not=Error --implicit-check-not="Internal error"
// RUN: not %zek -vq -dWHILEBREAK %s 2>&1 | FileCheck %s --check-prefix=WHILEBREAK --implicit-check-not=Error --implicit-check-not="Internal error"
// RUN: rm -rf %t.dir && mkdir -p %t.dir
// RUN: %zek -vq -FE%t.dir -FU%t.dir %s 2>&1 | FileCheck %s --allow-empty --check-prefix=FINE --implicit-check-not=Error --implicit-check-not=Fatal
// EXIT: try-finally-control-error.pp(30,3) Error: (6040) Control flow statements are not allowed in a finally block
// BREAK: try-finally-control-error.pp(41,5) Error: (6040) Control flow statements are not allowed in a finally block
// CONTINUE: try-finally-control-error.pp(49,5) Error: (6040) Control flow statements are not allowed in a finally block
// WHILEBREAK: try-finally-control-error.pp(71,18) Error: (6040) Control flow statements are not allowed in a finally block
// FINE-NOT: not implemented
{$mode objzek}
program finallyflow;

var
  i, j: LongInt;

procedure fin;
begin
  j := j + 1
end;

procedure p;
begin
  try
    i := 1
  finally
{$ifdef EXIT}
    exit
{$endif}
  end;
end;

begin
  for i := 1 to 3 do
    try
      j := i
    finally
{$ifdef BREAK}
      if j = 2 then break
{$endif}
    end;
  while i < 5 do
    try
      i := i + 1
    finally
{$ifdef CONTINUE}
      continue
{$endif}
    end;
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
  end;
{$ifdef WHILEBREAK}
  while i < 9 do try fin finally break end
{$endif}
end.
