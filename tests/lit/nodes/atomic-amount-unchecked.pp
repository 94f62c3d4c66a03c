// The atomic built-ins wrap as the hardware's atomic operations do, under
// range and overflow checks as without them: an increment or decrement by
// an amount answers the wrapped new value without a run-time error (as the
// forms without an amount do); a new value or a comparand is a value of the
// variable's own type, so that 50000 fits a Word, and an amount may also be
// negative for an unsigned variable.
// RUN: rm -rf %t && mkdir -p %t/O0 %t/threads
// RUN: sh %S/Inputs/each-configuration.sh "%zek" "%wasi-run" %s %t -Cr -Co | FileCheck %s --check-prefixes=CHECK,EXIT --match-full-lines --strict-whitespace
// RUN: %zek -O- -Cr -Co -FE%t/O0 -o%t/O0/p.wasm %s
// RUN: wasm-validate %t/O0/p.wasm
// RUN: %wasi-run %t/O0/p.wasm | FileCheck %s --match-full-lines --strict-whitespace
// RUN: %zek -O3 -Cr -Co -Twasip1threads -FE%t/threads -o%t/threads/p.wasm %s
// RUN: wasm-validate --enable-threads %t/threads/p.wasm
// RUN: %wasi-threads-run %t/threads/p.wasm | FileCheck %s --match-full-lines --strict-whitespace
{$mode objzek}
program atomicamountunchecked;

var
  l: LongInt;
  q: Int64;
  uq: QWord;
  s: ShortInt;
  b: Byte;
  w, w2: Word;
  lw: LongWord;
  k: LongInt;
  h: SmallInt;
  ok: Boolean;

begin
  l := High(LongInt);
  write('l ', AtomicIncrement(l), ' ');
  l := High(LongInt);
  writeln(AtomicIncrement(l, 1), ' ', l);
  l := Low(LongInt);
  writeln('l ', AtomicDecrement(l, 2), ' ', l);
  q := High(Int64);
  writeln('q ', AtomicIncrement(q, 1), ' ', q);
  uq := High(QWord);
  AtomicIncrement(uq, 2);
  writeln('uq ', uq);
  s := 127;
  write('s ', AtomicIncrement(s), ' ');
  s := 127;
  writeln(AtomicIncrement(s, 1), ' ', s);
  b := 200;
  AtomicIncrement(b, 100);
  writeln('b ', b);
  w := 32767;
  AtomicIncrement(w, 1);
  write('w ', w);
  w := 0;
  AtomicDecrement(w, 1);
  write(' ', w);
  w := 0;
  AtomicDecrement(w);
  write(' ', w);
  k := 40000;
  w := 1;
  AtomicIncrement(w, k);
  writeln(' ', w);
  lw := 1;
  writeln('lw ', AtomicIncrement(lw, 4000000000), ' ', lw);
  w := 40000;
  h := AtomicExchange(w, 50000);
  write('xchg ', w, ' ', h);
  w2 := 60000;
  h := AtomicExchange(w, w2);
  writeln(' ', w, ' ', h);
  h := AtomicCmpExchange(w, 1000, 60000);
  write('cmpxchg ', w, ' ', h);
  h := AtomicCmpExchange(w, 2000, 1000, ok);
  writeln(' ', w, ' ', h, ' ', ok);
  lw := 1;
  writeln('lw xchg ', AtomicExchange(lw, 4000000000), ' ', lw);
  w := 5;
  AtomicIncrement(w, -1);
  AtomicDecrement(w, -3);
  lw := 0;
  AtomicIncrement(lw, -2);
  writeln('neg ', w, ' ', lw);
end.

// CHECK:l -2147483648 -2147483648 -2147483648
// CHECK-NEXT:l 2147483646 2147483646
// CHECK-NEXT:q -9223372036854775808 -9223372036854775808
// CHECK-NEXT:uq 1
// CHECK-NEXT:s -128 -128 -128
// CHECK-NEXT:b 44
// CHECK-NEXT:w 32768 65535 65535 40001
// CHECK-NEXT:lw -294967295 4000000001
// CHECK-NEXT:xchg 50000 -25536 60000 -15536
// CHECK-NEXT:cmpxchg 1000 -5536 2000 1000 TRUE
// CHECK-NEXT:lw xchg 1 4000000000
// CHECK-NEXT:neg 7 4294967294
// EXIT-NEXT:exit code 0
