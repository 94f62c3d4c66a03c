// A set plus or minus a set constructor: s := s + [x] becomes Include, other
// unions and differences with single elements, ranges and whole sets go
// through the set helpers; sets of char, of byte, of enumerations and small
// sets alike.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -FE%t -vq %s 2>&1 | FileCheck --allow-empty %s --implicit-check-not=Error --implicit-check-not=Fatal
// CHECK-NOT: not implemented
program setoperators;
type
  TE = (a, b, c);
var
  s, t: set of Char;
  ch: Char;
  bs: set of Byte;
  by: Byte;
  es: set of TE;
  e: TE;
  i: Integer;
  small: set of 0..7;
begin
  s := []; t := []; ch := 'x'; bs := []; by := 1; es := []; e := a; i := 3; small := [];
  s := s + [ch];
  s := s - [ch];
  s := s + [succ(ch)];
  t := s + [ch];
  s := s + ['a'..'z'];
  s := s + [ch, 'b'];
  s := [ch] + s;
  s := [] + [ch];
  bs := bs + [by];
  bs := bs - [by];
  bs := bs + [i];
  es := es + [e];
  es := es - [e];
  es := es * [a, b];
  small := small + [by];
  if (ch in s) and ([ch] <= s) and (s <> t) then ;
end.
