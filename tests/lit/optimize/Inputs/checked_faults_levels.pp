program checked_faults_levels;
{ Operations under overflow and IEEE error checks that fault, or give a
  value of their own, only when they run, on values that constant
  propagation carries into them.  The first argument picks the one that
  runs; without one none does. }
{$Q+}
{$IEEEERRORS ON}
var
  n, code, x, y: LongInt;
  q: Int64;
  f: Double;
  s: Single;
begin
  val(paramstr(1), n, code);
  case n of
    1: begin f := 1e20; q := trunc(f); writeln(q); end;
    2: begin f := -1e19; x := round(f); writeln(x); end;
    3: begin x := low(LongInt); x := -x; writeln(x); end;
    4: begin q := low(Int64); q := -q; writeln(q); end;
    5: begin x := low(LongInt); x := abs(x); writeln(x); end;
    6: begin f := 0; f := ln(f); writeln(f); end;
    7: begin f := -1; f := sqrt(f); writeln(f); end;
    8: begin f := 1000; f := exp(f); writeln(f); end;
    9: begin f := 1e300; s := f; writeln(s); end;
    11: begin x := low(LongInt); y := -1; x := x div y; writeln(x); end;
    12: begin q := low(Int64); q := q div -1; writeln(q); end;
  end;
  if n = 10 then
  begin
    { The same in straight-line code. }
    x := low(LongInt);
    x := -x;
    writeln(x);
  end;
  { Values that do not fault still fold. }
  x := -5; f := 16;
  writeln('done ', -x, ' ', abs(x), ' ', trunc(f * 2.5), ' ', sqrt(f):1:1);
end.
