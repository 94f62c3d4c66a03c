{ A recursion chosen by the first argument, after a line written to a
  text file that stays open and a word written to the standard output
  without a line end, both still in the runtime library's buffers:
  - frames: frames of 256 bytes, the program's own stack runs out first;
  - bare: a procedure without a frame, only the engine's stack can run
    out (on the threads target, in a thread with the argument "thread");
  - otherwise: small frames, as many as the first argument says (200000
    without one): more than Node's usual stack holds, well within the
    program's own stack. }
program deeprecursion;
var
  f: text;
  depth, code: longint;
{$ifdef ZEK_WASM_THREADS}
  id: TThreadID;
{$endif}

function rec(n: longint): longint;
var pad: array[0..63] of longint;
begin
  depth := n;
  pad[n mod 64] := n;
  if n < 0 then rec := 0 else rec := rec(n + 1) + pad[n mod 64] mod 2;
end;

procedure bare;
begin
  depth := depth + 1;
  if depth > 0 then bare;
end;

function fits(n: longint): longint;
begin
  if n = 0 then fits := 0 else fits := fits(n - 1) + 1;
end;

{$ifdef ZEK_WASM_THREADS}
function inthread(p: pointer): ptrint;
begin
  bare;
  inthread := 0;
end;
{$endif}

begin
  assign(f, 'out.txt');
  rewrite(f);
  writeln(f, 'written before');
  write('start');
  if paramstr(1) = 'frames' then
    writeln(rec(0))
  else if paramstr(1) = 'bare' then
  begin
{$ifdef ZEK_WASM_THREADS}
    if paramstr(2) = 'thread' then
    begin
      id := BeginThread(nil, 65536, @inthread, nil, 0, id);
      WaitForThreadTerminate(id, 0);
    end
    else
{$endif}
      bare;
  end
  else
  begin
    val(paramstr(1), depth, code);
    if paramstr(1) = '' then
      depth := 200000;
    writeln(' ', fits(depth));
  end;
end.
