// The program that stopped with run-time error 103 at its first WriteStr:
// WriteStr and ReadStr with short, unicode strings and reals, then reads
// of a wide character, a currency and a unicode string from the input.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -FE%t -FU%t %s | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: printf '\303\251\n123.45678\nh\303\244llo\n' | %wasi-run %t/writestr-first-use.wasm \
// RUN:   | FileCheck %s --match-full-lines --strict-whitespace
// COMPILE-NOT: Warning
program ws;
var s: string; i: integer; r: real; u: unicodestring; wc: widechar; c: currency;
begin
  // CHECK:abc   42  3.50
  WriteStr(s, 'abc', 42:5, 3.5:6:2); writeln(s);
  // CHECK-NEXT:12 7.25
  ReadStr('12 7.25', i, r); writeln(i, ' ', r:0:2);
  // CHECK-NEXT:uni7
  WriteStr(u, 'uni', 7); writeln(u);
  // CHECK-NEXT:12.50
  c := 12.5; writeln(c:0:2);
  // CHECK-NEXT:233
  readln(wc); writeln(ord(wc));
  // CHECK-NEXT:123.46
  readln(c); writeln(c:0:2);
  // CHECK-NEXT:hällo5
  readln(u); writeln(u, length(u));
end.
