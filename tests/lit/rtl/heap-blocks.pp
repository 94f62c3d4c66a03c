// The heap of the runtime library: a freed block is reused for a request
// of its size, neighbouring large blocks join when freed, ReallocMem keeps
// the data, AllocMem clears it, and a loop of allocations and frees leaves
// the memory as large as it was.  Memory a program grows itself is not
// handed out by the heap.  A request the heap cannot serve ends the
// program with run-time error 203; freeing what is no block, with 204.
// RUN: rm -rf %t && mkdir -p %t/ok %t/oom %t/oom2 %t/bad %t/twice
// RUN: %zek -Xe -FE%t/ok -FU%t/ok -o%t/ok.wasm %s
// RUN: %wasi-run %t/ok.wasm | FileCheck %s --match-full-lines
// RUN: %zek -Xe -dOOM -FE%t/oom -FU%t/oom -o%t/oom.wasm %s
// RUN: sh -c '%wasi-run %t/oom.wasm 2>&1; echo "exit code $?"' | FileCheck %s --check-prefix=OOM --match-full-lines
// RUN: %zek -Xe -dOOM2 -FE%t/oom2 -FU%t/oom2 -o%t/oom2.wasm %s
// RUN: sh -c '%wasi-run %t/oom2.wasm 2>&1; echo "exit code $?"' | FileCheck %s --check-prefix=OOM --match-full-lines
// RUN: %zek -Xe -dBAD -FE%t/bad -FU%t/bad -o%t/bad.wasm %s
// RUN: sh -c '%wasi-run %t/bad.wasm 2>&1; echo "exit code $?"' | FileCheck %s --check-prefix=BAD --match-full-lines
// RUN: %zek -Xe -dTWICE -FE%t/twice -FU%t/twice -o%t/twice.wasm %s
// RUN: sh -c '%wasi-run %t/twice.wasm 2>&1; echo "exit code $?"' | FileCheck %s --check-prefix=BAD --match-full-lines
program heapblocks;

type
  PBytes = ^TBytes;
  TBytes = array[0..99999] of Byte;

var
  p, q, r, big1, big2, own: Pointer;
  pages, i, k: LongInt;
  ok: Boolean;
  blocks: array[1..50] of Pointer;

begin
{$ifdef OOM}
  writeln('before');
  // OOM: before
  // OOM-NEXT: Runtime error 203
  // OOM-NEXT: exit code 203
  GetMem(p, $7FFFFFFF);
  writeln('not reached');
{$endif}
{$ifdef OOM2}
  writeln('before');
  GetMem(p, $80000000);
  writeln('not reached');
{$endif}
{$ifdef BAD}
  GetMem(p, 16);
  // BAD: Runtime error 204
  // BAD-NEXT: exit code 204
  FreeMem(Pointer(PtrUInt(p) + 8));
{$endif}
{$ifdef TWICE}
  GetMem(p, 16);
  FreeMem(p);
  FreeMem(p);
{$endif}
  // Small blocks: the block freed last comes back for the same size.
  GetMem(p, 24);
  GetMem(q, 24);
  FreeMem(p);
  GetMem(r, 24);
  // CHECK: small reused TRUE
  writeln('small reused ', r = p);
  // CHECK-NEXT: aligned TRUE
  writeln('aligned ', (PtrUInt(p) mod 8 = 0) and (PtrUInt(q) mod 8 = 0));

  // Large neighbours join: both freed, one request of their joint size
  // gets the first one's place.
  GetMem(big1, 4000);
  GetMem(big2, 4000);
  GetMem(own, 4000);
  FreeMem(big1);
  FreeMem(big2);
  GetMem(p, 8000);
  // CHECK-NEXT: joined TRUE
  writeln('joined ', p = big1);
  FreeMem(p);
  FreeMem(own);

  // ReallocMem keeps the data, growing and shrinking.
  GetMem(p, 10);
  for i := 0 to 9 do
    PBytes(p)^[i] := i + 1;
  ReallocMem(p, 5000);
  ok := True;
  for i := 0 to 9 do
    if PBytes(p)^[i] <> i + 1 then
      ok := False;
  ReallocMem(p, 3);
  for i := 0 to 2 do
    if PBytes(p)^[i] <> i + 1 then
      ok := False;
  // CHECK-NEXT: realloc TRUE
  writeln('realloc ', ok);
  ReallocMem(p, 0);
  // CHECK-NEXT: realloc 0 gives nil TRUE
  writeln('realloc 0 gives nil ', p = nil);

  // AllocMem clears a reused block.
  GetMem(p, 64);
  FillChar(p^, 64, $FF);
  FreeMem(p);
  p := AllocMem(64);
  ok := True;
  for i := 0 to 63 do
    if PBytes(p)^[i] <> 0 then
      ok := False;
  // CHECK-NEXT: allocmem zero TRUE
  writeln('allocmem zero ', ok);
  FreeMem(p);

  // Many rounds of allocations of mixed sizes, freed in another order:
  // after the first round the memory grows no more.
  for k := 1 to 2001 do
  begin
    if k = 2 then
      pages := zek_wasm32_memory_size;
    for i := 1 to 50 do
      GetMem(blocks[i], (i * 37) mod 3000 + 1);
    for i := 50 downto 1 do
      if i mod 2 = 0 then
        FreeMem(blocks[i]);
    for i := 1 to 50 do
      if i mod 2 = 1 then
        FreeMem(blocks[i]);
  end;
  // CHECK-NEXT: pages grown 0
  writeln('pages grown ', LongInt(zek_wasm32_memory_size) - pages);

  // A page the program grows itself stays the program's.
  own := Pointer(PtrUInt(zek_wasm32_memory_grow(1)) * 65536);
  FillChar(own^, 65536, 7);
  for i := 1 to 50 do
  begin
    GetMem(blocks[i], 8000);
    FillChar(blocks[i]^, 8000, 1);
  end;
  ok := True;
  for i := 0 to 65535 do
    if PBytes(own)^[i] <> 7 then
      ok := False;
  // CHECK-NEXT: own page kept TRUE
  writeln('own page kept ', ok);
  // CHECK-NEXT: size 0 gives nil TRUE
  writeln('size 0 gives nil ', GetMem(0) = nil);
  FreeMem(nil);
end.
