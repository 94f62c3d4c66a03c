{$mode delphi}
{ Bit manipulation on Int64 and UInt64: population count, bit reversal,
  a xorshift generator, powers of two and a bitset of small primes. }
program delphi_bits_int64;

function PopCount(x: UInt64): Integer;
begin
  Result := 0;
  while x <> 0 do
  begin
    x := x and (x - 1);
    Inc(Result);
  end;
end;

function ReverseBits(x: UInt64): UInt64;
var
  i: Integer;
begin
  Result := 0;
  for i := 0 to 63 do
  begin
    Result := (Result shl 1) or (x and 1);
    x := x shr 1;
  end;
end;

function HighestBit(x: UInt64): Integer;
begin
  Result := -1;
  while x <> 0 do
  begin
    x := x shr 1;
    Inc(Result);
  end;
end;

function IsPowerOfTwo(x: Int64): Boolean;
begin
  Result := (x > 0) and (x and (x - 1) = 0);
end;

function HexOf(x: UInt64): string;
const
  Digits: array[0..15] of Char = '0123456789ABCDEF';
var
  i: Integer;
begin
  Result := '';
  for i := 1 to 16 do
  begin
    Result := Digits[x and 15] + Result;
    x := x shr 4;
  end;
end;

var
  state: UInt64;

function NextRandom: UInt64;
begin
  state := state xor (state shl 13);
  state := state xor (state shr 7);
  state := state xor (state shl 17);
  Result := state;
end;

const
  Samples: array[0..5] of Int64 = (0, 1, 96, 1024, Int64(1) shl 50, -8);

var
  i: Integer;
  primeMask: UInt64;
  v: Int64;
  sum: UInt64;

begin
  Writeln('popcount($FF00FF) = ', PopCount($FF00FF));
  Writeln('popcount(high(UInt64)) = ', PopCount(High(UInt64)));
  Writeln('reverse(1) = ', HexOf(ReverseBits(1)));
  Writeln('reverse($F0) = ', HexOf(ReverseBits($F0)));
  Writeln('highest bit of 1e12 = ', HighestBit(1000000000000));
  for v in Samples do
    Writeln(v, ' is a power of two: ', IsPowerOfTwo(v));
  primeMask := 0;
  for i in [2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41, 43, 47, 53, 59, 61] do
    primeMask := primeMask or (UInt64(1) shl i);
  Writeln('prime mask ', HexOf(primeMask), ' holds ', PopCount(primeMask), ' primes');
  Writeln('37 is prime: ', (primeMask shr 37) and 1 = 1);
  state := 88172645463325252;
  sum := 0;
  for i := 1 to 5 do
  begin
    Writeln('xorshift ', i, ': ', HexOf(NextRandom));
    sum := sum + (state mod 1000);
  end;
  Writeln('sum of last three digits: ', sum);
  Writeln('-1 shr 60 as UInt64 = ', UInt64(-1) shr 60);
  Writeln('Int64 sar by division: ', Int64(-1000) div 16);
end.
