program overflow;

var
  a, b: LongInt;
  c, d: Int64;

begin
  a := 65536; b := 65536;
  c := low(Int64); d := -1;
  writeln('start');
{$ifdef MUL}
  a := a * b;
{$endif}
{$ifdef DIV}
  c := c div d;
{$endif}
{$ifdef NEG}
  a := low(LongInt);
  a := -a;
{$endif}
  { the remainder of the lowest value by -1 is 0 and is no overflow }
  writeln(c mod d);
  writeln(d div c);
  writeln('end');
end.
