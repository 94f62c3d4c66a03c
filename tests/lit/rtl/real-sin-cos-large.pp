// Sin and Cos of arguments far from zero, at run time and folded on a
// constant: the argument is reduced exactly (to its remainder modulo pi/2,
// with the bits of 2/pi), so that the result is the one of the exact double
// value, here correctly rounded: powers of ten up to the largest double,
// both sides of 2^28 (where the exact reduction starts), negative values,
// and doubles within about 2^-53 of a multiple of pi/2 (in units of
// pi/2), the closest of all doubles (about 2^-61.5 away) among them.
// Folded and run-time values agree at every level.
// RUN: rm -rf %t && mkdir -p %t/0 %t/3
// RUN: %zek -O- -FE%t/0 -FU%t/0 %s
// RUN: %wasi-run %t/0/real-sin-cos-large.wasm | FileCheck %s --match-full-lines
// RUN: %zek -O3 -Xe -FE%t/3 -FU%t/3 %s
// RUN: %wasi-run %t/3/real-sin-cos-large.wasm | FileCheck %s --match-full-lines
// CHECK:      1e50 -0.480500143493759 0.876994647704578
// CHECK-NEXT: 1e300 -0.817881912115909 -0.575386111957549
// CHECK-NEXT: folded -0.817881912115909 -0.575386111957549
// CHECK-NEXT: wrong 0 differ 0
{$mode objzek}
program real_sin_cos_large;

const
  count = 29;
  args: array[1..count] of Double = (
    1e+50, 1e+300, -1e+300, 1.7976931348623157e+308, -1.7976931348623157e+308,
    8.98846567431158e+307, 1e+22, 268435456.0, 268435455.99999994, -268435456.0, 1e+36,
    1.641022082454593e+36, 1.8043228610960107e+48, 1.152921504606847e+18,
    1.2676506002282294e+30, 1e+100, 6.0221e+23, 1e+200, 3e+250, -7.5e+112,
    1.2119920443161834e+17, 1.6998728812095355e+36, 3.599526638657417e+90,
    1.1224292138911868e+154, 8.676341128915087e+210, 1.639480182605896e+301,
    5.3193726483265414e+255, -1.2119920443161834e+17, -5.3193726483265414e+255);
  folded_sin: array[1..count] of Double = (
    Sin(1e+50), Sin(1e+300), Sin(-1e+300), Sin(1.7976931348623157e+308),
    Sin(-1.7976931348623157e+308), Sin(8.98846567431158e+307), Sin(1e+22), Sin(268435456.0),
    Sin(268435455.99999994), Sin(-268435456.0), Sin(1e+36), Sin(1.641022082454593e+36),
    Sin(1.8043228610960107e+48), Sin(1.152921504606847e+18), Sin(1.2676506002282294e+30),
    Sin(1e+100), Sin(6.0221e+23), Sin(1e+200), Sin(3e+250), Sin(-7.5e+112),
    Sin(1.2119920443161834e+17), Sin(1.6998728812095355e+36), Sin(3.599526638657417e+90),
    Sin(1.1224292138911868e+154), Sin(8.676341128915087e+210), Sin(1.639480182605896e+301),
    Sin(5.3193726483265414e+255), Sin(-1.2119920443161834e+17), Sin(-5.3193726483265414e+255));
  folded_cos: array[1..count] of Double = (
    Cos(1e+50), Cos(1e+300), Cos(-1e+300), Cos(1.7976931348623157e+308),
    Cos(-1.7976931348623157e+308), Cos(8.98846567431158e+307), Cos(1e+22), Cos(268435456.0),
    Cos(268435455.99999994), Cos(-268435456.0), Cos(1e+36), Cos(1.641022082454593e+36),
    Cos(1.8043228610960107e+48), Cos(1.152921504606847e+18), Cos(1.2676506002282294e+30),
    Cos(1e+100), Cos(6.0221e+23), Cos(1e+200), Cos(3e+250), Cos(-7.5e+112),
    Cos(1.2119920443161834e+17), Cos(1.6998728812095355e+36), Cos(3.599526638657417e+90),
    Cos(1.1224292138911868e+154), Cos(8.676341128915087e+210), Cos(1.639480182605896e+301),
    Cos(5.3193726483265414e+255), Cos(-1.2119920443161834e+17), Cos(-5.3193726483265414e+255));
  { The bits of the correctly rounded Sin and Cos of each argument. }
  sin_bits: array[1..count] of QWord = (
    $BFDEC083AC81DB28, $BFEA2C16B010E385, $3FEA2C16B010E385, $3F7452FC98B34E97,
    $BF7452FC98B34E97, $3FE205248CBDB760, $BFEB453AB76BF397, $BFEF8EEF8D66D4EA,
    $BFEF8EEF881A7D89, $3FEF8EEF8D66D4EA, $BFE1138525F5AFDC, $3FEFF81D24B9A02B,
    $BFD87472D4389D57, $BFEA94ADAB06665C, $BFEBE8ED97AC1F59, $BFD85C5E5B929359,
    $3FEFFFFFA3BAC2DE, $BFE49B644938C64C, $3FCB97A30F867576, $BFD77DEA7211FD75,
    $3FF0000000000000, $3CAA01DD34200B55, $BCA01242876D7C1B, $BFF0000000000000,
    $3FF0000000000000, $BC9C2E9588941549, $3FF0000000000000, $BFF0000000000000,
    $BFF0000000000000);
  cos_bits: array[1..count] of QWord = (
    $3FEC105714551003, $BFE2699022ADC4C1, $BFE2699022ADC4C1, $BFEFFFE62ECFAB75,
    $BFEFFFE62ECFAB75, $BFEA719F26C232BF, $3FE0BE2CEF01C8F4, $BFC5315D441272DE,
    $BFC5315DC24E3109, $BFC5315D441272DE, $BFEB101B906F38FE, $BFA675DF27C20DA8,
    $3FED925FB395141B, $BFE1D146047D6947, $3FDF4EB3FF66E36D, $3FED9757496841F5,
    $3F433625056F6F1D, $3FE87B4DF51F679E, $BFEF3F66D9EA6190, $3FEDC42CD1BC4CF5,
    $3C981EBAC224221D, $BFF0000000000000, $3FF0000000000000, $3C9AC3F9CD51C703,
    $3C7F74C3D16A5F84, $3FF0000000000000, $BC214AE72E6BA22F, $3C981EBAC224221D,
    $BC214AE72E6BA22F);

var
  i, wrong, differ: LongInt;
  x, s, c: Double;

procedure Check(const name: ShortString; i: LongInt; got, folded: Double; expected: QWord);
begin
  if PQWord(@got)^ <> expected then
  begin
    WriteLn(name, '(#', i, ' ', args[i], ') = ', got, ', not ', PDouble(@expected)^);
    Inc(wrong);
  end;
  if PQWord(@folded)^ <> PQWord(@got)^ then
  begin
    WriteLn(name, '(#', i, ' ', args[i], ') folded ', folded, ', run time ', got);
    Inc(differ);
  end;
end;

begin
  x := 1e50;
  WriteLn('1e50 ', Sin(x):0:15, ' ', Cos(x):0:15);
  x := 1e300;
  WriteLn('1e300 ', Sin(x):0:15, ' ', Cos(x):0:15);
  WriteLn('folded ', Sin(1e300):0:15, ' ', Cos(1e300):0:15);
  wrong := 0;
  differ := 0;
  for i := 1 to count do
  begin
    x := args[i];
    s := Sin(x);
    c := Cos(x);
    Check('Sin', i, s, folded_sin[i], sin_bits[i]);
    Check('Cos', i, c, folded_cos[i], cos_bits[i]);
  end;
  WriteLn('wrong ', wrong, ' differ ', differ);
end.
