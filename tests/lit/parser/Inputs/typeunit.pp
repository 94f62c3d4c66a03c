unit typeunit;
interface
type
  R = record a: Byte; b: LongInt; c: Word; end;
  PR = packed record a: Byte; b: LongInt; c: Word; end;
  E = (e0, e1 = 5, e2);
  A = array[1..10] of LongInt;
  S = set of 0..63;
  V = record k: Byte; case SmallInt of 1: (x: Byte); 2: (y: Int64); end;
  P = ^R;
  F = function(x: LongInt): LongInt;
  D = array of R;
  Sub = 3..9;
  M = array[1..2, 'a'..'c'] of Word;
implementation
end.
