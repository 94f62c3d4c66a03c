// Overloads are told apart by the set a bracketed argument makes, when its
// elements are calls, variables, constants and ranges: the set's element
// type comes from the elements whatever they are.  A call nested in a set
// constructor that is itself an argument (f([f([..])])) is rated at every
// level and runs once per level.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -FE%t -vq %s 2>&1 | FileCheck --check-prefix=BUILD --allow-empty %s
// RUN: %wasi-run %t/set-argument-rating.wasm | FileCheck %s --match-full-lines
// BUILD-NOT: {{Error|Fatal}}
{$mode objzek}
program setargumentrating;
type
  TColor = (red, green, blue);
  TColors = set of TColor;
  TBytes = set of Byte;
  TChars = set of AnsiChar;
var
  calls: LongInt = 0;
  b: Byte = 5;
  c: TColor = blue;

function pick(x: TColor): TColor; begin Inc(calls); pick := x; end;
function num(x: Byte): Byte; begin Inc(calls); num := x; end;
function letter(x: AnsiChar): AnsiChar; begin Inc(calls); letter := x; end;

function kind(s: TColors): string; overload; begin kind := 'colors'; end;
function kind(s: TBytes): string; overload; begin kind := 'bytes'; end;
function kind(s: TChars): string; overload; begin kind := 'chars'; end;

function f(s: TBytes): Byte;
var
  i: Byte;
begin
  Inc(calls);
  f := 0;
  for i := 0 to 255 do
    if i in s then f := f + i;
end;

begin
  // CHECK: colors colors colors bytes bytes bytes chars chars
  writeln(kind([pick(green)]), ' ', kind([pick(red), blue]), ' ', kind([c]), ' ',
          kind([num(3)]), ' ', kind([num(1)..num(4), b]), ' ', kind([b + 1]), ' ',
          kind([letter('a')]), ' ', kind(['x', letter('y')]));
  // CHECK-NEXT: calls 7
  writeln('calls ', calls);
  calls := 0;
  // CHECK-NEXT: nested 10 calls 3
  writeln('nested ', f([f([f([3, 7])]) + 0]), ' calls ', calls);
  calls := 0;
  // CHECK-NEXT: deep 1 calls 12
  writeln('deep ', f([f([f([f([f([f([f([f([f([f([f([f([1])])])])])])])])])])])]), ' calls ', calls);
end.
