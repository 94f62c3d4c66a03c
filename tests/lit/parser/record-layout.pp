// Record sizes as the preprocessor sees them: natural, packed and aligned
// records, variant parts at the record's aligned end, a Boolean tag whose
// labels convert to its type, and a bit-packed variant part aligned to 1.
// Each {$if} below holds, so no {$error} fires.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -FE%t -vi %s 2>&1 | FileCheck --allow-empty %s --implicit-check-not=Error --implicit-check-not=Fatal
// CHECK: User defined: all sizes hold
// CHECK-NOT: not implemented
program layout;
type
  R = record a: Byte; b: LongInt; c: Word; end;
  P = packed record a: Byte; b: LongInt; c: Word; end;
  V = record x: Byte; case SmallInt of 1: (a: Byte); 2: (b: Int64) end;
  T = record k: Byte; case b: Boolean of True: (x: Byte); False: (y: Word) end;
  N = record case Byte of 1, 2: (a: Byte; case Byte of 0: (w: Word)); 3: (l: LongInt) end;
  PV = packed record a: LongInt; b: Byte; case Byte of 1: (c: LongInt) end;
  A16 = record a: Byte; end align 16;
  E = record end;
  BP = bitpacked record a, c: Boolean; case Byte of 1: (b: Boolean) end;
{$if sizeof(R) <> 12}{$error R}{$endif}
{$if sizeof(P) <> 7}{$error P}{$endif}
{$if sizeof(V) <> 16}{$error V}{$endif}
{$if sizeof(T) <> 4}{$error T}{$endif}
{$if sizeof(N) <> 4}{$error N}{$endif}
{$if sizeof(PV) <> 9}{$error PV}{$endif}
{$if sizeof(A16) <> 16}{$error A16}{$endif}
{$if sizeof(E) <> 0}{$error E}{$endif}
{$if sizeof(BP) <> 2}{$error BP}{$endif}
{$info all sizes hold}
begin
end.
