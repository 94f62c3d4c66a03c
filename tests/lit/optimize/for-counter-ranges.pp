// For loops over counters of subranges (also ones that exclude 1 or 0),
// enumerations, and Byte, ShortInt, Word, Int64 and QWord counters up to
// their bounds, upward and downward, with and without the counter used in
// the body: each runs its own number of times at every optimisation level,
// where -O3 counts loops whose counter nobody reads down to 1, unrolls
// short ones and steps products and array elements along with the counter.
// RUN: rm -rf %t && mkdir -p %t/O0
// RUN: sh %S/../nodes/Inputs/each-configuration.sh "%zek" "%wasi-run" %s %t | FileCheck %s --check-prefixes=CHECK,EXIT --match-full-lines --strict-whitespace
// RUN: %zek -O- -FE%t/O0 -o%t/O0/p.wasm %s
// RUN: wasm-validate %t/O0/p.wasm
// RUN: %wasi-run %t/O0/p.wasm | FileCheck %s --match-full-lines --strict-whitespace
program forcounterranges;

type
  TSub = 6 .. 20;
  TNeg = -20 .. -6;
  TColor = (red, green, blue, cyan, magenta, yellow, black, white);
  TRec = record
    a, b, c: LongInt;
  end;

var
  cnt: LongInt;

procedure Guard;
begin
  Inc(cnt);
  if cnt > 1000 then
  begin
    writeln('the loop does not stop');
    halt(1);
  end;
end;

procedure Unused;
var
  i, hi: TSub;
  n: TNeg;
  e, ce: TColor;
  b: Byte;
  s: ShortInt;
  q: Int64;
  u: QWord;
  w: Word;
begin
  cnt := 0; for i := 6 to 8 do Guard; write(cnt, ' ');
  cnt := 0; for i := 18 to 20 do Guard; write(cnt, ' ');
  cnt := 0; hi := 9; for i := 7 to hi do Guard; write(cnt, ' ');
  cnt := 0; for i := 20 downto 6 do Guard; write(cnt, ' ');
  cnt := 0; for n := -20 to -6 do Guard; write(cnt, ' ');
  cnt := 0; for n := -6 downto -20 do Guard; write(cnt, ' ');
  cnt := 0; for e := green to yellow do Guard; write(cnt, ' ');
  cnt := 0; for e := white downto black do Guard; write(cnt, ' ');
  ce := white; cnt := 0; for e := cyan to ce do Guard; writeln(cnt);
  cnt := 0; for b := 250 to 255 do Guard; write(cnt, ' ');
  cnt := 0; for b := 0 to 255 do Guard; write(cnt, ' ');
  cnt := 0; for b := 5 downto 0 do Guard; write(cnt, ' ');
  cnt := 0; for s := -128 to 127 do Guard; write(cnt, ' ');
  cnt := 0; for s := 120 to 127 do Guard; write(cnt, ' ');
  cnt := 0; for s := -120 downto -128 do Guard; write(cnt, ' ');
  cnt := 0; for q := High(Int64) - 3 to High(Int64) do Guard; write(cnt, ' ');
  cnt := 0; for q := Low(Int64) + 3 downto Low(Int64) do Guard; write(cnt, ' ');
  cnt := 0; for u := High(QWord) - 3 to High(QWord) do Guard; write(cnt, ' ');
  cnt := 0; for w := 65530 to 65535 do Guard; writeln(cnt);
end;

procedure Used;
var
  i, hi: TSub;
  e: TColor;
  b: Byte;
  s: ShortInt;
  q: Int64;
  u: QWord;
  k, sum: LongInt;
  arr: array[TSub] of TRec;
begin
  sum := 0; for i := 6 to 8 do sum := sum + i; write(sum, ' ');
  sum := 0; for i := 20 downto 18 do sum := sum + i * 3; write(sum, ' ');
  sum := 0; for e := green to cyan do sum := sum + Ord(e); write(sum, ' ');
  sum := 0; for b := 253 to 255 do sum := sum + b; write(sum, ' ');
  sum := 0; for s := 125 to 127 do sum := sum + s; write(sum, ' ');
  sum := 0; for s := -126 downto -128 do sum := sum + s; write(sum, ' ');
  sum := 0; for q := High(Int64) - 2 to High(Int64) do sum := sum + (q and 7); write(sum, ' ');
  sum := 0; for u := High(QWord) - 2 to High(QWord) do sum := sum + (u and 7); writeln(sum);
  k := 5;
  sum := 0; for i := 6 to 20 do sum := sum + i * k; write(sum, ' ');
  sum := 0; for i := 20 downto 6 do sum := sum + i * k; write(sum, ' ');
  sum := 0; for b := 250 to 255 do sum := sum + b * k; write(sum, ' ');
  for i := 6 to 20 do
  begin
    arr[i].a := i;
    arr[i].b := i * 2;
    arr[i].c := 0;
  end;
  sum := 0; for i := 6 to 20 do sum := sum + arr[i].b; write(sum, ' ');
  sum := 0; for i := 20 downto 6 do sum := sum + arr[i].a; write(sum, ' ');
  hi := 20;
  sum := 0;
  for i := 6 to hi do
  begin
    if i = 15 then continue;
    sum := sum + arr[i].b + i * k;
  end;
  write(sum, ' ');
  sum := 0;
  for b := 250 to 255 do
  begin
    if b = 252 then continue;
    sum := sum + b * k;
  end;
  writeln(sum);
end;

begin
  Unused;
  Used;
end.

// CHECK:3 3 3 15 15 15 5 2 5
// CHECK-NEXT:6 256 6 256 8 9 4 4 4 6
// CHECK-NEXT:21 171 6 762 378 -381 18 18
// CHECK-NEXT:975 975 7575 390 195 1260 6315
// EXIT-NEXT:exit code 0
