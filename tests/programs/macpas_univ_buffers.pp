{$mode macpas}
{ Raw views of values in the Mac dialect: routines whose parameters are
  marked univ take any argument of the same size, so a long integer, a
  real of four bytes and a record are seen as four bytes; a checksum and
  a hex dump walk these views, and a procedure variable with a univ
  parameter is called with its own and with a compatible routine. }
program macpas_univ_buffers;

type
  Bytes4 = packed array[0..3] of Byte;
  Pair = packed record
    lo, hi: Integer;
  end;
  Dumper = procedure(v: univ LongInt);

var
  l: LongInt;
  w: LongWord;
  s: Single;
  p: Pair;
  d: Dumper;

function HexDigit(n: Integer): Char;
begin
  if n < 10 then HexDigit := Chr(Ord('0') + n)
  else HexDigit := Chr(Ord('a') + n - 10)
end;

procedure Dump(name: String; b: univ Bytes4);
var
  i: Integer;
begin
  Write(name, ':');
  for i := 0 to 3 do
    Write(' ', HexDigit(b[i] div 16), HexDigit(b[i] mod 16));
  WriteLn
end;

function Checksum(b: univ Bytes4): LongInt;
var
  i: Integer;
  sum: LongInt;
begin
  sum := 0;
  for i := 0 to 3 do
    sum := (sum * 31 + b[i]) mod 65521;
  Checksum := sum
end;

function LowWord(v: univ Pair): Integer;
begin
  LowWord := v.lo
end;

procedure ShowSigned(v: LongInt);
begin
  WriteLn('signed ', v)
end;

procedure ShowUnsigned(v: LongWord);
begin
  WriteLn('unsigned ', v)
end;

begin
  l := 305419896;
  Dump('long', l);
  WriteLn('sum ', Checksum(l));
  w := 4294967295;
  Dump('word', w);
  WriteLn('sum ', Checksum(w));
  s := 1.0;
  Dump('single', s);
  p.lo := 513;
  p.hi := -1;
  Dump('pair', p);
  WriteLn('low ', LowWord(p), ' ', LowWord(l));
  d := ShowSigned;
  d(-5);
  d := ShowUnsigned;
  d(5)
end.
