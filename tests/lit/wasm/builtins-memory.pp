// The memory built-ins run: memory.grow(0) answers the page count that
// memory.size gives, growing by one page answers the former count and adds
// one page; memory.fill and memory.copy take destination, source or value,
// and count in that order, and a copy between overlapping areas moves the
// bytes as if through a buffer.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -Xe -FE%t -FU%t -o%t/p.wasm %s
// RUN: %wasi-run %t/p.wasm | FileCheck %s
program builtinsmemory;
var
  pages, same, former: LongWord;
  a, b: array[0..7] of Byte;
  i: LongInt;

procedure show(const x: array of Byte);
var
  k: LongInt;
begin
  for k := 0 to 7 do write(x[k], ' ');
  writeln;
end;

begin
  pages := zek_wasm32_memory_size;
  same := zek_wasm32_memory_grow(0);
  // CHECK: grow 0: 0
  writeln('grow 0: ', same - pages);
  former := zek_wasm32_memory_grow(1);
  // CHECK-NEXT: grow 1: 0 1
  writeln('grow 1: ', former - pages, ' ', zek_wasm32_memory_size - pages);
  for i := 0 to 7 do
    a[i] := i + 1;
  zek_wasm32_memory_fill(@b, 9, 8);
  // CHECK-NEXT: 9 9 9 9 9 9 9 9
  show(b);
  zek_wasm32_memory_copy(@b[2], @a, 3);
  // CHECK-NEXT: 9 9 1 2 3 9 9 9
  show(b);
  // Overlapping: shift a up by two.
  zek_wasm32_memory_copy(@a[2], @a, 6);
  // CHECK-NEXT: 1 2 1 2 3 4 5 6
  show(a);
  zek_wasm32_memory_fill(@a[1], 0, 0);
  // CHECK-NEXT: 1 2 1 2 3 4 5 6
  show(a);
end.
