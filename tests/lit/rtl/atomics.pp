// The atomic built-ins on integers of each width and on pointers:
// increment and decrement answer the new value (also with an amount),
// exchange answers the old one, and compare-exchange answers the old
// value, stores the new one only when the old one equals the comparand,
// and sets the success variable.  On the target with threads the library
// does the work with the atomic instructions (the module imports a shared
// memory, which the WASI runner does not provide, so it is validated and
// its code checked there).
// RUN: rm -rf %t && mkdir -p %t/plain %t/threads
// RUN: %zek -Xe -FE%t/plain -FU%t/plain %s
// RUN: %wasi-run %t/plain/atomics.wasm | FileCheck %s --match-full-lines --strict-whitespace
// RUN: %zek -Xe -Twasip1threads -FE%t/threads -FU%t/threads %s
// RUN: wasm-validate --enable-threads %t/threads/atomics.wasm
// RUN: wasm-objdump -d %t/threads/atomics.wasm | FileCheck %s --check-prefix=ATOMIC
// ATOMIC: i32.atomic.rmw.add
// ATOMIC: i64.atomic.rmw.cmpxchg
program atomics;

var
  b: ShortInt;
  h: SmallInt;
  l: LongInt;
  q: Int64;
  p: Pointer;
  ok: Boolean;

begin
  b := 126;
  writeln('8 inc ', AtomicIncrement(b), ' ', AtomicIncrement(b), ' ', b);
  writeln('8 dec ', AtomicDecrement(b, 3), ' ', b);
  writeln('8 xchg ', AtomicExchange(b, 5), ' ', b);
  writeln('8 cmpxchg ', AtomicCmpExchange(b, 9, 5, ok), ' ', ok, ' ', b);
  writeln('8 cmpxchg ', AtomicCmpExchange(b, 1, 5, ok), ' ', ok, ' ', b);
// CHECK:8 inc 127 -128 -128
// CHECK-NEXT:8 dec 125 125
// CHECK-NEXT:8 xchg 125 5
// CHECK-NEXT:8 cmpxchg 5 TRUE 9
// CHECK-NEXT:8 cmpxchg 9 FALSE 9

  h := -1;
  writeln('16 inc ', AtomicIncrement(h), ' ', AtomicIncrement(h, 1000), ' ', h);
  writeln('16 dec ', AtomicDecrement(h), ' ', h);
  writeln('16 xchg ', AtomicExchange(h, -300), ' ', h);
  writeln('16 cmpxchg ', AtomicCmpExchange(h, 7, -300), ' ', h);
// CHECK-NEXT:16 inc 0 1000 1000
// CHECK-NEXT:16 dec 999 999
// CHECK-NEXT:16 xchg 999 -300
// CHECK-NEXT:16 cmpxchg -300 7

  l := 2147483646;
  writeln('32 inc ', AtomicIncrement(l), ' ', AtomicIncrement(l), ' ', l);
  writeln('32 dec ', AtomicDecrement(l, 10), ' ', l);
  writeln('32 xchg ', AtomicExchange(l, 42), ' ', l);
  writeln('32 cmpxchg ', AtomicCmpExchange(l, 43, 41, ok), ' ', ok, ' ', l);
// CHECK-NEXT:32 inc 2147483647 -2147483648 -2147483648
// CHECK-NEXT:32 dec 2147483638 2147483638
// CHECK-NEXT:32 xchg 2147483638 42
// CHECK-NEXT:32 cmpxchg 42 FALSE 42

  q := 5000000000;
  writeln('64 inc ', AtomicIncrement(q), ' ', AtomicIncrement(q, 5000000000), ' ', q);
  writeln('64 dec ', AtomicDecrement(q), ' ', AtomicDecrement(q, 2), ' ', q);
  writeln('64 xchg ', AtomicExchange(q, -1), ' ', q);
  writeln('64 cmpxchg ', AtomicCmpExchange(q, 12345678901, -1, ok), ' ', ok, ' ', q);
// CHECK-NEXT:64 inc 5000000001 10000000001 10000000001
// CHECK-NEXT:64 dec 10000000000 9999999998 9999999998
// CHECK-NEXT:64 xchg 9999999998 -1
// CHECK-NEXT:64 cmpxchg -1 TRUE 12345678901

  p := nil;
  writeln('pointer xchg ', AtomicExchange(p, @l) = nil, ' ', p = @l);
  writeln('pointer cmpxchg ', AtomicCmpExchange(p, @q, @l) = @l, ' ', p = @q);
// CHECK-NEXT:pointer xchg TRUE TRUE
// CHECK-NEXT:pointer cmpxchg TRUE TRUE
end.
